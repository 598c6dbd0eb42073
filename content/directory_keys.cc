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

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A drive letter, its colon and a separator, at the very start. A ":/"
// further in is part of a folder's name, which a Linux folder may hold.
bool HasDrivePrefix(const std::string& text) {
  return text.size() >= 3 && IsLetter(text[0]) && text[1] == ':' && IsSeparator(text[2]);
}

}  // namespace

std::string UpperCaseLetters(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string MakeDirectoryKey(const std::string& text) {
  if (IsStandardFolder(text)) return text;
  return StripSpaces(UpperCaseLetters(text));
}

std::string& FlattenPath(std::string& text) {
  if (HasDrivePrefix(text)) text.erase(0, 3);
  for (char& c : text)
    if (IsSeparator(c)) c = '_';
  return text;
}
