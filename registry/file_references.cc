// File references in formatted text: "[#long name]" names a file of the
// document, the installer's "[#File key]" names its File row, which the
// installer turns into the installed file's full path.
#include "registry/registry_rows.h"

std::string ExpandFileReferences(const std::string& text, const std::map<std::string, std::string>& fileKeyTable) {
  std::string result;
  std::size_t rest = 0;
  for (;;) {
    std::size_t open = text.find("[#", rest);
    if (open == std::string::npos) break;
    std::size_t close = text.find(']', open + 2);
    if (close == std::string::npos) break;  // unclosed: copied with the rest below
    result.append(text, rest, open - rest);
    auto found = fileKeyTable.find(text.substr(open + 2, close - open - 2));
    if (found != fileKeyTable.end()) result.append("[#").append(found->second).append("]");
    rest = close + 1;
  }
  result.append(text, rest);
  return result;
}
