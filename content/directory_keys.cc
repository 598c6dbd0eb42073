#include "content/directory_keys.h"

#include "installer/record_helpers.h"

namespace {

bool IsStandardFolder(const std::string& text) {
  static const char* const kStandardFolders[] = {"ProgramFilesFolder", "DesktopFolder",   "FontsFolder",
                                                 "ProgramMenuFolder",  "StartMenuFolder", "StartupFolder",
                                                 "ProgramGroup"};
  for (const char* folder : kStandardFolders)
    if (text == folder) return true;
  return false;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string MakeDirectoryKey(const std::string& text) {
  if (IsStandardFolder(text)) return text;
  std::string key = text;
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return StripSpaces(key);
}

std::string& FlattenPath(std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == ':' && IsSeparator(text[i + 1])) {
      text.erase(0, i + 2);
      break;
    }
  }
  for (char& c : text)
    if (IsSeparator(c)) c = '_';
  return text;
}
