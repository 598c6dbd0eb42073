// The registration script reader: the bytes of a registry editor export in,
// the values it sets out, each as (root, key path, value name, value) with
// the value in the installer's own notation for its type.
//
// What the reader accepts:
// - UTF-16LE with or without its byte-order mark, or 8-bit text (see
//   script_text.h). Lines are cut at every run of carriage returns and line
//   feeds; a line ending in a backslash continues on the next one, whose
//   leading blanks are dropped (comments neither continue nor interrupt).
// - Lines before the first key line are ignored (the version header). A key
//   line starts with "[" and holds a backslash: the hive name runs to the
//   first backslash, the key path from there to the line's last character
//   (the closing "]"). Every key line opens a section of its own; a key
//   deletion "[-HKEY_...\...]" is skipped together with its values.
// - A value line is `name=value`, where name is "@" (the key's default
//   value, which has no name) or a quoted text in which the editor escapes
//   a backslash as \\ and a quote as \". Lines without "=" and comments
//   (";") are skipped; so is a value of "-", which deletes rather than sets.
// - Values: "text" -> text, unescaped, with a leading "#" doubled;
//   dword:0000001f -> #31 (read as a signed 32-bit number, as the installer
//   reads it); hex:01,ab -> #x01ab; hex(2): (expandable) -> #% and the text;
//   hex(7): (multi-string) -> the strings joined with [~]; any other hex(n):
//   -> #x and the bytes. The strings inside hex(2) and hex(7) are UTF-16LE,
//   except in a REGEDIT4 script, where they are 8-bit text.
// - A name or value in no notation of the editor is taken as text: its
//   quotes are trimmed (TrimQuotes) and its backslash pairs collapsed
//   (CollapseBackslashes).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ScriptValue {
  int root = 2;
  std::string keyPath;
  std::string name;  // empty for the key's default value
  std::string value;
};

std::vector<ScriptValue> ReadRegistrationScript(std::string_view bytes);

// How the strings inside hex(2) and hex(7) bytes are encoded.
enum class ScriptStrings { kUtf16Le, kEightBit };

// The value part of a value line (the text after "=") in the installer's
// notation; none for "-", the deletion of the value.
std::optional<std::string> ValueInInstallerNotation(std::string_view valuePart, ScriptStrings strings);

// The Root number of a hive name, compared with case: HKEY_CLASSES_ROOT 0,
// HKEY_CURRENT_USER 1, HKEY_LOCAL_MACHINE 2, HKEY_USERS 3, anything else 2.
int RootFromHiveName(const std::string& hiveName);

// The text without the double quotes at its start and at its end; quotes
// inside stay.
std::string TrimQuotes(const std::string& text);

// Collapses each pair of backslashes into one, in place: two become one,
// three become two, four become two. Returns the text.
std::string& CollapseBackslashes(std::string& text);
