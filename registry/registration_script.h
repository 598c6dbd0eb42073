// The registration script reader: the bytes of a registry editor export in;
// out, the values it sets, each as (root, key path, value name, value) with
// the value in the installer's own notation for its type, and the keys and
// values it deletes.
//
// What the reader accepts:
// - UTF-16LE with or without its byte-order mark, or 8-bit text (see
//   script_text.h). Lines are cut at every run of carriage returns and line
//   feeds; a line ending in a backslash continues on the next one, whose
//   leading blanks are dropped (comments neither continue nor interrupt).
// - The first line is the editor's header, "Windows Registry Editor Version
//   5.00" or "REGEDIT4"; a file without it is no export of the editor and
//   yields nothing. Other lines before the first key line are ignored.
// - A key line starts with "[" and ends with "]": the root key's name runs
//   to the first backslash (or to the "]"), the key path from there to the
//   "]". Every key line opens a section of its own; a key deletion
//   "[-HKEY_...\...]" deletes the key with its subkeys, and the values
//   written below it are skipped, as the editor skips them.
// - A value line is `name=value`, where name is "@" (the key's default
//   value, which has no name) or a quoted text in which the editor escapes
//   a backslash as \\ and a quote as \". Lines without "=" and comments
//   (";") are skipped; a value of "-" deletes the value.
// - Values: "text" -> text, unescaped, with a leading "#" doubled;
//   dword:0000001f -> #31 (read as a signed 32-bit number, as the installer
//   reads it); hex:01,ab -> #x01ab; hex(1): (string) -> the text;
//   hex(2): (expandable) -> #% and the text; hex(4): (dword, little-endian)
//   -> # and the number; hex(7): (multi-string) -> the strings joined with
//   [~]. The strings inside hex(1), hex(2) and hex(7) are UTF-16LE, except
//   in a REGEDIT4 script, where they are 8-bit text. Any other hex(n): is a
//   type the installer cannot write (none, big-endian dword, link, qword,
//   ...): it is kept as binary, and the value says so.
// - A name or value in no notation of the editor is taken as text: its
//   quotes are trimmed (TrimQuotes) and its backslash pairs collapsed
//   (CollapseBackslashes).
// - Key paths, value names and texts reach the installer as formatted text,
//   where square brackets mean a reference; brackets that form none of the
//   installer's references are escaped, so that they arrive as written
//   (see EscapeLiteralBrackets).
// - A deletion takes back what the script wrote above it: the values it
//   covers are dropped, since the installer removes before it writes.
//
// What the reader refuses, since the package would change something other
// than what the script says (the whole script is refused, naming the line):
// - a key line that does not end with "]", or whose root key is none of
//   RootFromHiveName's;
// - a key path with an empty key name or one named "." or ".." in it (a
//   doubled, leading or trailing backslash): readers of the registry may
//   take such a path for another key, an ancestor of the one written;
// - a NUL character in a key line or in a value line's name or value: the
//   installer's text ends there, so "Software\<NUL>Acme" would name
//   "Software\". Zeros written in hex notation are data: they end the
//   string of hex(1) and hex(2) and part the strings of hex(7);
// - a deletion of a whole root key, and of a value of a root key itself;
// - a deletion of the value "-", which the installer reads as the deletion
//   of the whole key, and an empty value named "+", "-" or "*", which it
//   reads as the creation or removal of the whole key.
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
  // The editor's notation of the value's type ("hex(b)") when the installer
  // cannot write that type and the value is kept as binary; else empty.
  std::string keptAsBinary;
};

// A key to delete with its subkeys, or one value of a key.
struct ScriptDeletion {
  int root = 2;
  std::string keyPath;
  bool wholeKey = false;
  std::string name;  // of the value; empty for the key's default value
};

// Why a script cannot be imported: the line that says so (counted from 1 as
// an editor counts them, the first of a continued line) and the reason,
// which quotes what is refused with its NUL and other control characters
// made visible.
struct ScriptRefusal {
  std::size_t line = 0;
  std::string reason;
};

struct RegistrationScript {
  bool hasHeader = false;  // without it, nothing else is read
  // When set, the script yields no values and no deletions.
  std::optional<ScriptRefusal> refusal;
  std::vector<ScriptValue> values;
  std::vector<ScriptDeletion> deletions;
};

RegistrationScript ReadRegistrationScript(std::string_view bytes);

// The header lines of the editor's exports.
inline constexpr std::string_view kEditorHeader = "Windows Registry Editor Version 5.00";
inline constexpr std::string_view kRegedit4Header = "REGEDIT4";

// Text for the installer's formatted notation: every square bracket that
// opens or closes none of the installer's references becomes [\[] or [\]].
// References are [Property] (a property name is an identifier: a letter or
// "_", then letters, digits, "_" and "."), [#file] and [!file] (any name
// without brackets), [$component] (an identifier), [%ENV] (an environment
// variable's name: an identifier that may also hold "(", ")" and "-"),
// [\x] (one character) and [~]. So the editor's "[ViewFolder(%l, %I, %S)]"
// or "[%1]" arrive as written, while "[INSTALLDIR]" keeps its meaning.
std::string EscapeLiteralBrackets(std::string_view text);

// How the strings inside hex(2) and hex(7) bytes are encoded.
enum class ScriptStrings { kUtf16Le, kEightBit };

// The value part of a value line (the text after "=") in the installer's
// notation; none for "-", the deletion of the value. `keptAsBinary`, when
// given, receives the type notation of a value kept as binary (see
// ScriptValue).
std::optional<std::string> ValueInInstallerNotation(std::string_view valuePart, ScriptStrings strings,
                                                    std::string* keptAsBinary = nullptr);

// The Root number of a root key's name, in any case: HKEY_CLASSES_ROOT or
// HKCR 0, HKEY_CURRENT_USER or HKCU 1, HKEY_LOCAL_MACHINE or HKLM 2,
// HKEY_USERS or HKU 3. None for any other name: the installer has no root
// for HKEY_CURRENT_CONFIG, and a misspelt name must not land in another
// root.
std::optional<int> RootFromHiveName(std::string_view hiveName);

// The text for a message, with a NUL as \0 and every other control
// character as \x and two hex digits.
std::string VisibleText(std::string_view text);

// The text without the double quotes at its start and at its end; quotes
// inside stay.
std::string TrimQuotes(const std::string& text);

// Collapses each pair of backslashes into one, in place: two become one,
// three become two, four become two. Returns the text.
std::string& CollapseBackslashes(std::string& text);
