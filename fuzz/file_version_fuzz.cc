// Fuzz target: the version resource reader, over whatever bytes a file
// with a Windows program's name may hold.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/file_version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FileVersion version = ReadFileVersionBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  // What the File table relies on: four numbers, or none at all.
  if (!version.version.empty()) {
    int dots = 0;
    for (char c : version.version) {
      if (c == '.')
        ++dots;
      else if (c < '0' || c > '9')
        __builtin_trap();
    }
    if (dots != 3) __builtin_trap();
  }
  for (char c : version.language)
    if (c != ',' && (c < '0' || c > '9')) __builtin_trap();
  return 0;
}
