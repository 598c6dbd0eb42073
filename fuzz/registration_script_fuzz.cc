// Fuzz target: the registration script reader, over the bytes of a file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "registry/registration_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RegistrationScript script = ReadRegistrationScript(std::string_view(reinterpret_cast<const char*>(data), size));
  bool yields = !script.values.empty() || !script.deletions.empty();
  if ((!script.hasHeader || script.refusal) && yields) __builtin_trap();
  // What reaches the installer as text never holds a NUL, which would end it.
  auto holdsNul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
  for (const ScriptValue& value : script.values)
    if (holdsNul(value.keyPath) || holdsNul(value.name) || holdsNul(value.value)) __builtin_trap();
  for (const ScriptDeletion& deletion : script.deletions)
    if (holdsNul(deletion.keyPath) || holdsNul(deletion.name) || deletion.keyPath.empty()) __builtin_trap();
  return 0;
}
