// Directory keys: the one rule by which a directory text of the document (a
// directory, a component's directory, a shortcut's folder) becomes a key of
// the Directory table, and the flattening of a build-machine folder into
// the key text of the directory that it holds.
#pragma once

#include <string>

#include "base/identifier.h"

// The text with the letters a to z upper-cased; every other byte, UTF-8
// among them, stays: for names that keep to ASCII (8.3 names, property
// names). Directory texts are upper-cased whole (UpperCase, base/text.h).
std::string UpperCaseLetters(std::string text);

// Whether the text is, whole and with case, a standard folder name: one of
// the installer's system folder properties (ProgramFilesFolder,
// DesktopFolder, AppDataFolder, SendToFolder, ...) or "ProgramGroup", the
// product's own folder in the programs menu.
bool IsStandardFolder(const std::string& text);

// Whether the key is one of the installer's system folders: a standard
// folder other than the product's program group. Folders the product does
// not own; the user's or other products' files may come and go there.
bool IsSystemFolder(const std::string& key);

// The root of the Directory table, the target drive, and the folder of the
// system's fonts.
inline constexpr char kTargetDirectory[] = "TARGETDIR";
inline constexpr char kFontsFolder[] = "FontsFolder";

// The standard folder names stay as they are. Any other text is upper-cased
// (every letter with a capital, UpperCase) and loses every blank; when what is left is no identifier, its
// key is its ASCII form (AsciiForm) with every other character as "_" and
// "_" in front where it must be, followed by "_" and the stable hash of that
// text: "src_Отчёты" becomes "SRC_OTCHETY_" and eight
// digits. A key past 72 characters, the column's width, keeps its first 63
// and ends in "_" and the hash of the text. A key the rule made is an
// identifier of at most 72 characters, so it keeps it as it is.
std::string MakeDirectoryKey(const std::string& text);

// Rewrites a folder path in place as key text: a drive prefix goes (a
// letter, ":" and "\" or "/" at the very start), then every "\" and "/"
// becomes "_". Answers the text.
std::string& FlattenPath(std::string& text);
