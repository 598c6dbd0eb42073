#include "content/directory_keys.h"

#include "base/ascii_form.h"
#include "base/text.h"
#include "installer/record_helpers.h"

namespace {

// The installer's system folder properties, which it sets at install time,
// and the product's program group.
const char* const kStandardFolders[] = {
    "AdminToolsFolder",  "AppDataFolder",   "CommonAppDataFolder", "CommonFiles64Folder",  "CommonFilesFolder",
    "DesktopFolder",     "FavoritesFolder", "FontsFolder",         "LocalAppDataFolder",   "MyPicturesFolder",
    "NetHoodFolder",     "PersonalFolder",  "PrintHoodFolder",     "ProgramFiles64Folder", "ProgramFilesFolder",
    "ProgramMenuFolder", "RecentFolder",    "SendToFolder",        "StartMenuFolder",      "StartupFolder",
    "System16Folder",    "System64Folder",  "SystemFolder",        "TempFolder",           "TemplateFolder",
    "WindowsFolder",     "WindowsVolume",   "ProgramGroup",
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A drive letter, its colon and a separator, at the very start. A ":/"
// further in is part of a folder's name, which a Linux folder may hold.
bool HasDrivePrefix(const std::string& text) {
  return text.size() >= 3 && IsLetter(text[0]) && text[1] == ':' && IsSeparator(text[2]);
}

// The Directory table's key column, and every column that refers to it,
// holds 72 characters.
constexpr std::size_t kMaxKeyLength = 72;

// A key past its column: its beginning, then "_" and the hash of the whole
// text, so that deep folders whose paths share a long beginning keep keys
// of their own, and the same folder has the same key in every release.
std::string Bounded(const std::string& key, const std::string& text) {
  if (key.size() <= kMaxKeyLength) return key;
  const std::string hash = StableHash(text);
  return key.substr(0, kMaxKeyLength - hash.size() - 1) + "_" + hash;
}

}  // namespace

bool IsStandardFolder(const std::string& text) {
  for (const char* folder : kStandardFolders)
    if (text == folder) return true;
  return false;
}

bool IsSystemFolder(const std::string& key) { return key != "ProgramGroup" && IsStandardFolder(key); }

std::string UpperCaseLetters(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string MakeDirectoryKey(const std::string& text) {
  if (IsStandardFolder(text)) return text;
  // Windows compares folder names without case in every script: the whole
  // text is upper-cased, so "Документы" and "ДОКУМЕНТЫ" give one key.
  std::string key = StripSpaces(UpperCase(text));
  if (key.empty() || IsIdentifier(key)) return Bounded(key, key);
  // Every other character becomes "_"; the hash keeps apart the texts
  // whose ASCII forms are alike ("Отчёт" and "Otchet", "a-b" and "a+b").
  std::string ascii = UpperCaseLetters(AsciiForm(key));
  for (char& c : ascii)
    if (!IsIdentifierCharacter(c)) c = '_';
  if (ascii.empty() || !IsIdentifier(ascii.substr(0, 1))) ascii.insert(ascii.begin(), '_');
  return Bounded(ascii + "_" + StableHash(key), key);
}

std::string& FlattenPath(std::string& text) {
  if (HasDrivePrefix(text)) text.erase(0, 3);
  for (char& c : text)
    if (IsSeparator(c)) c = '_';
  return text;
}
