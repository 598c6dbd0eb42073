// Fuzz target: the directive-file reader of the cabinet maker.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "cabinet/directive_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CabinetDirectives directives;
  DirectiveError error;
  bool read = ReadDirectives(std::string_view(reinterpret_cast<const char*>(data), size), &directives, &error);
  std::string message = FormatDirectiveError("app.ddf", error);
  if (!read) return 0;
  // What the maker relies on: every cabinet named, none over its file count.
  std::vector<std::size_t> files(directives.cabinetCount);
  for (const CabinetEntry& entry : directives.entries) {
    if (entry.cabinet >= files.size()) __builtin_trap();
    if (++files[entry.cabinet] > kMaxCabinetFiles) __builtin_trap();
  }
  for (std::size_t i = 0; i < directives.cabinetCount; ++i)
    if (directives.CabinetPath(i).empty()) __builtin_trap();
  return 0;
}
