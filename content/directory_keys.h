// Directory keys: the one rule by which a directory text of the document (a
// directory, a component's directory, a shortcut's folder) becomes a key of
// the Directory table, and the flattening of a build-machine folder into
// the key text of the directory that it holds.
#pragma once

#include <string>

// The text with the letters a to z upper-cased; every other byte, UTF-8
// among them, stays. The one upper-casing of directory texts.
std::string UpperCaseLetters(std::string text);

// Whether the text is, whole and with case, a standard folder name: one of
// the installer's system folder properties (ProgramFilesFolder,
// DesktopFolder, AppDataFolder, SendToFolder, ...) or "ProgramGroup", the
// product's own folder in the programs menu.
bool IsStandardFolder(const std::string& text);

// The standard folder names stay as they are. Any other text has a to z
// upper-cased and loses every blank; other characters, UTF-8 bytes among
// them, stay.
std::string MakeDirectoryKey(const std::string& text);

// Rewrites a folder path in place as key text: a drive prefix goes (a
// letter, ":" and "\" or "/" at the very start), then every "\" and "/"
// becomes "_". Answers the text.
std::string& FlattenPath(std::string& text);
