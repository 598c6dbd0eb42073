// Fuzz target: the registration script reader, over the bytes of a file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "registry/registration_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RegistrationScript script = ReadRegistrationScript(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!script.hasHeader && (!script.values.empty() || !script.deletions.empty())) __builtin_trap();
  return 0;
}
