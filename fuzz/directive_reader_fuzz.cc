// Fuzz target: the directive-file reader of the cabinet maker.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cabinet/directive_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CabinetDirectives directives;
  DirectiveError error;
  bool read = ReadDirectives(std::string_view(reinterpret_cast<const char*>(data), size), &directives, &error);
  std::string path = directives.CabinetPath();
  std::string message = FormatDirectiveError("app.ddf", error);
  if (read && directives.entries.size() > kMaxCabinetFiles) __builtin_trap();
  return 0;
}
