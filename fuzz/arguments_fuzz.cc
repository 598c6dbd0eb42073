// Fuzz target: the argument text parser.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  Arguments arguments = ParseArguments(text);
  // Both paths are cut out of the text: neither can be longer than it.
  if (arguments.documentPath.size() > size || arguments.cabinetPath.size() > size) __builtin_trap();
  return 0;
}
