// Reading a registration script: lines, key sections, value lines, and each
// value's notation. The format is described in registration_script.h.
#include "registry/registration_script.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <tuple>
#include <variant>

#include "base/identifier.h"
#include "base/result.h"
#include "base/text.h"
#include "registry/script_text.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A number of 1 to `maxDigits` hex digits and nothing else.
std::optional<std::uint32_t> ParseHexNumber(std::string_view digits, std::size_t maxDigits) {
  if (digits.empty() || digits.size() > maxDigits) return std::nullopt;
  std::uint32_t number = 0;
  for (char c : digits) {
    int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    number = number * 16 + static_cast<std::uint32_t>(digit);
  }
  return number;
}

bool IsComment(std::string_view line) {
  line = TrimStart(line);
  return !line.empty() && line[0] == ';';
}

struct ScriptLine {
  std::string text;
  std::size_t number = 0;  // from 1, of its first part when it is continued
};

// The number of line ends in a run of carriage returns and line feeds, as an
// editor counts them: CR LF is one, and so is a CR or LF alone.
std::size_t LineEnds(std::string_view run) {
  std::size_t ends = 0;
  for (std::size_t i = 0; i < run.size(); ++i)
    if (run[i] == '\n' || i + 1 == run.size() || run[i + 1] != '\n') ++ends;
  return ends;
}

// The cut lines of the text: no empty lines, no trailing blanks, and every
// line that ends in a backslash joined with the next one. A comment neither
// continues nor breaks a continued line, so a comment ending in a backslash
// cannot swallow the value after it.
std::vector<ScriptLine> ScriptLines(const std::string& text) {
  std::vector<ScriptLine> lines;
  bool continuing = false;
  std::size_t start = text.find_first_not_of("\r\n");
  std::size_t number = 1 + LineEnds(std::string_view(text).substr(0, std::min(start, text.size())));
  while (start != std::string::npos) {
    std::size_t end = text.find_first_of("\r\n", start);
    std::string_view line = TrimEnd(std::string_view(text).substr(start, end - start));
    std::size_t lineNumber = number;
    start = end == std::string::npos ? end : text.find_first_not_of("\r\n", end);
    if (end != std::string::npos) number += LineEnds(std::string_view(text).substr(end, start - end));
    if (line.empty() || (continuing && IsComment(line))) continue;
    if (continuing)
      lines.back().text.append(TrimStart(line));
    else
      lines.push_back({std::string(line), lineNumber});
    std::string& last = lines.back().text;
    continuing = last.back() == '\\' && !IsComment(last);
    if (continuing) last.pop_back();
  }
  return lines;
}

// A quoted text at the start of `text` with the editor's escapes \\ and \"
// undone; `end` receives the position after the closing quote. None when the
// text does not start with a quote or the quote is never closed.
std::optional<std::string> ReadQuoted(std::string_view text, std::size_t* end = nullptr) {
  if (text.empty() || text[0] != '"') return std::nullopt;
  std::string unescaped;
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
      unescaped += text[++i];
    } else if (c == '"') {
      if (end) *end = i + 1;
      return unescaped;
    } else {
      unescaped += c;
    }
  }
  return std::nullopt;
}

bool IsKeyLine(const std::string& line) { return line[0] == '['; }

bool HoldsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::string Quoted(std::string_view text) { return Quote(VisibleText(text)); }

struct KeySection {
  int root = 2;
  std::string keyPath;   // in the installer's notation
  bool deleted = false;  // a key deletion, "[-HKEY_...\\...]"
};

// A key path that may name another key than written fails: an empty key
// name (a doubled, leading or trailing backslash) or one named "." or "..",
// which readers of paths take for steps. The root's own path, empty, names
// the root.
Status CheckKeyPath(std::string_view keyPath) {
  if (keyPath.empty()) return {};
  for (std::size_t start = 0;;) {
    std::size_t backslash = keyPath.find('\\', start);
    std::string_view keyName = keyPath.substr(start, backslash - start);
    if (keyName.empty() || keyName == "." || keyName == "..") {
      std::string what = keyName.empty() ? "an empty key name" : "the key name " + Quote(keyName);
      return Failure{"the key path " + Quoted(keyPath) + " holds " + what +
                     ", so the registry may read it as another key"};
    }
    if (backslash == std::string_view::npos) return {};
    start = backslash + 1;
  }
}

// The section a key line opens, or why the script is refused there.
Result<KeySection> ReadKeyLine(const std::string& line) {
  if (line.back() != ']' || line.size() < 2)
    return Failure{"the key line " + Quoted(line) + " does not end with \"]\""};
  std::string_view inside = std::string_view(line).substr(1, line.size() - 2);
  KeySection section;
  section.deleted = inside.starts_with('-');
  if (section.deleted) inside.remove_prefix(1);
  std::size_t backslash = inside.find('\\');
  std::string_view rootName = inside.substr(0, backslash);
  std::string_view keyPath = backslash == std::string_view::npos ? std::string_view() : inside.substr(backslash + 1);
  std::optional<int> root = RootFromHiveName(rootName);
  if (!root)
    return Failure{"the root key " + Quoted(rootName) +
                   " is none that the installer writes: HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, "
                   "HKEY_USERS (or HKCR, HKCU, HKLM, HKU)"};
  if (HoldsNul(keyPath))
    return Failure{"the key path " + Quoted(keyPath) + " holds a NUL character, where the installer's text would end"};
  if (Status unambiguous = CheckKeyPath(keyPath); !unambiguous) return Failure{unambiguous.error()};
  if (section.deleted && keyPath.empty())
    return Failure{"the deletion of " + Quoted(inside) + " would delete a whole root key"};
  section.root = *root;
  section.keyPath = EscapeLiteralBrackets(keyPath);
  return section;
}

// Whether a deletion of the section's key (or of the value `name` in it)
// covers a value written before it.
bool Covers(const KeySection& deletion, const std::string* name, const ScriptValue& value) {
  if (value.root != deletion.root) return false;
  if (name) return EqualsCaseBlind(value.keyPath, deletion.keyPath) && EqualsCaseBlind(value.name, *name);
  return StartsWithCaseBlind(value.keyPath, deletion.keyPath) &&
         (value.keyPath.size() == deletion.keyPath.size() || value.keyPath[deletion.keyPath.size()] == '\\');
}

struct ValueLine {
  std::string name;
  std::string_view valuePart;
};

// Name and value part of a value line; none for a comment or a line without
// "=". A name in no notation of the editor runs to the first "=".
std::optional<ValueLine> ReadValueLine(std::string_view line) {
  line = TrimStart(line);
  if (line.empty() || IsComment(line)) return std::nullopt;
  std::string_view afterName;
  std::string name;
  if (line[0] == '@') {
    afterName = TrimStart(line.substr(1));
  } else if (std::size_t end = 0; auto quoted = ReadQuoted(line, &end)) {
    name = std::move(*quoted);
    afterName = TrimStart(line.substr(end));
  }
  if (!afterName.empty() && afterName[0] == '=') return ValueLine{std::move(name), afterName.substr(1)};

  std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  name = TrimQuotes(std::string(line.substr(0, equals)));
  return ValueLine{CollapseBackslashes(name), line.substr(equals + 1)};
}

// The bytes of a hex list such as "01,ab, 2f"; none when an item is not one
// or two hex digits.
std::optional<std::string> ParseHexBytes(std::string_view list) {
  std::string bytes;
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string_view item = Trim((list.substr(0, comma)));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (item.empty()) continue;
    auto byte = ParseHexNumber(item, 2);
    if (!byte) return std::nullopt;
    bytes += static_cast<char>(*byte);
  }
  return bytes;
}

std::string HexDigits(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  digits.reserve(bytes.size() * 2);
  for (char byte : bytes) {
    unsigned char b = static_cast<unsigned char>(byte);
    digits += kDigits[b >> 4];
    digits += kDigits[b & 0xF];
  }
  return digits;
}

// Registry string data as UTF-8; a zero code unit comes out as a zero byte.
std::string DecodeStringData(std::string_view bytes, ScriptStrings strings) {
  return strings == ScriptStrings::kUtf16Le ? Utf16LeToUtf8(bytes) : EightBitToUtf8(bytes);
}

// A text as the installer's string value: brackets escaped, and a leading
// "#" doubled, since it would make the installer read a number or bytes.
std::string StringValue(std::string_view text) {
  std::string value = EscapeLiteralBrackets(text);
  if (!value.empty() && value[0] == '#') value.insert(0, 1, '#');
  return value;
}

// The string of hex(1) or hex(2) bytes, up to its terminating zero.
std::string TerminatedString(std::string_view bytes, ScriptStrings strings) {
  std::string text = DecodeStringData(bytes, strings);
  text.resize(std::min(text.size(), text.find('\0')));
  return text;
}

// The installer reads "a[~]b" as a list of strings. A [~] at the start alone
// would mean "append to the list there", at the end alone "prepend"; at both
// ends it means "replace", like none at all. So a list that starts or ends
// with an empty string, or holds a single string (which without any [~]
// would be written as a plain string), takes [~] at both ends. An empty
// string inside the list is kept; one at the very end cannot be written.
std::string MultiString(std::string_view bytes, ScriptStrings strings) {
  std::string text = DecodeStringData(bytes, strings);
  // Each string ends with a zero and the list with one more.
  if (text.ends_with(std::string_view("\0\0", 2)))
    text.resize(text.size() - 2);
  else if (text.ends_with('\0'))
    text.pop_back();
  if (text.empty()) return "[~]";
  std::vector<std::string> items;
  for (std::size_t start = 0;;) {
    std::size_t zero = text.find('\0', start);
    items.push_back(EscapeLiteralBrackets(std::string_view(text).substr(start, zero - start)));
    if (zero == std::string::npos) break;
    start = zero + 1;
  }
  std::string joined = items[0];
  for (std::size_t i = 1; i < items.size(); ++i) joined.append("[~]").append(items[i]);
  if (items.size() == 1 || items.front().empty() || items.back().empty()) return "[~]" + joined + "[~]";
  return joined;
}

// Binary data. The installer formats the text after "#x" before it reads
// the digits, and Wine's installer formats it twice: there, an empty text
// formats to the record's fallback "1: " and arrives as the bytes 01 00,
// while "[\[]~[\]]" formats to "[~]" and that to nothing, the empty value.
std::string BinaryValue(std::string_view bytes) {
  if (bytes.empty()) return "#x[\\[]~[\\]]";
  return "#x" + HexDigits(bytes);
}

// hex:... and hex(n):...; none when the text is not in that notation.
std::optional<std::string> HexValue(std::string_view text, ScriptStrings strings, std::string* keptAsBinary) {
  std::string_view rest = text.substr(3);
  std::uint32_t type = 3;  // binary
  std::string_view typeNotation = "hex";
  if (!rest.empty() && rest[0] == '(') {
    std::size_t close = rest.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    auto number = ParseHexNumber(rest.substr(1, close - 1), 8);
    if (!number) return std::nullopt;
    type = *number;
    typeNotation = text.substr(0, 3 + close + 1);
    rest = rest.substr(close + 1);
  }
  if (rest.empty() || rest[0] != ':') return std::nullopt;
  auto bytes = ParseHexBytes(rest.substr(1));
  if (!bytes) return std::nullopt;
  switch (type) {
    case 1:
      return StringValue(TerminatedString(*bytes, strings));
    case 2:
      return "#%" + EscapeLiteralBrackets(TerminatedString(*bytes, strings));
    case 3:
      return BinaryValue(*bytes);
    case 4:
      if (bytes->size() == 4) {
        std::uint32_t number = 0;
        for (int i = 3; i >= 0; --i) number = number << 8 | static_cast<unsigned char>((*bytes)[i]);
        return Concatenate({"#", std::to_string(static_cast<std::int32_t>(number))});
      }
      break;
    case 7:
      return MultiString(*bytes, strings);
  }
  if (keptAsBinary) *keptAsBinary = std::string(typeNotation);
  return BinaryValue(*bytes);
}

// Whether the text between a "[" and the next "]" (holding no "[") is one
// of the installer's references.
bool IsReference(std::string_view inside) {
  if (inside == "~") return true;
  if (inside.empty()) return false;
  std::string_view rest = inside.substr(1);
  switch (inside[0]) {
    case '#':
    case '!':
      return !rest.empty();
    case '$':
      return IsIdentifier(rest);
    case '%':
      return IsIdentifier(rest, "()-");
  }
  return IsIdentifier(inside);
}

}  // namespace

std::string EscapeLiteralBrackets(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '[') {
      // [\x] takes any one character, a bracket too.
      std::size_t end = std::string_view::npos;
      if (i + 3 < text.size() && text[i + 1] == '\\' && text[i + 3] == ']') {
        end = i + 3;
      } else {
        std::size_t close = text.find_first_of("[]", i + 1);
        if (close != std::string_view::npos && text[close] == ']' && IsReference(text.substr(i + 1, close - i - 1)))
          end = close;
      }
      if (end != std::string_view::npos) {
        escaped.append(text.substr(i, end + 1 - i));
        i = end + 1;
        continue;
      }
      escaped.append("[\\[]");
    } else if (c == ']') {
      escaped.append("[\\]]");
    } else {
      escaped += c;
    }
    ++i;
  }
  return escaped;
}

std::optional<std::string> ValueInInstallerNotation(std::string_view valuePart, ScriptStrings strings,
                                                    std::string* keptAsBinary) {
  std::string_view text = Trim(valuePart);
  if (text == "-") return std::nullopt;
  if (auto quoted = ReadQuoted(text)) return StringValue(*quoted);
  if (StartsWithCaseBlind(text, "dword:")) {
    if (auto number = ParseHexNumber(text.substr(6), 8))
      return Concatenate({"#", std::to_string(static_cast<std::int32_t>(*number))});
  }
  if (StartsWithCaseBlind(text, "hex")) {
    if (auto value = HexValue(text, strings, keptAsBinary)) return value;
  }
  std::string value = TrimQuotes(std::string(text));
  return EscapeLiteralBrackets(CollapseBackslashes(value));
}

namespace {

// A value line fails when the installer would not do what it says; `value`
// is none for a deletion.
Status CheckValueLine(const KeySection& section, const ValueLine& line, const std::optional<std::string>& value) {
  std::string shownName = line.name.empty() ? "@" : Quoted(line.name);
  if (HoldsNul(line.name))
    return Failure{"the value name " + shownName + " holds a NUL character, where the installer's text would end"};
  if (HoldsNul(line.valuePart))
    return Failure{"the value of " + shownName + " holds a NUL character, where the installer's text would end"};
  if (!value && section.keyPath.empty())
    return Failure{"the deletion of the value " + shownName + " is in a root key itself, which no product owns"};
  if (!value && line.name == "-")
    return Failure{"the deletion of the value \"-\" would be read by the installer as the deletion of the whole key"};
  if (value && value->empty() && (line.name == "+" || line.name == "-" || line.name == "*"))
    return Failure{"the empty value " + Quote(line.name) +
                   " would be read by the installer as the creation or removal of the whole key, not as a value"};
  return {};
}

}  // namespace

RegistrationScript ReadRegistrationScript(std::string_view bytes) {
  RegistrationScript script;
  std::vector<ScriptLine> lines = ScriptLines(DecodeScriptText(bytes));
  if (lines.empty() || (lines.front().text != kEditorHeader && lines.front().text != kRegedit4Header)) return script;
  script.hasHeader = true;
  ScriptStrings strings = lines.front().text == kRegedit4Header ? ScriptStrings::kEightBit : ScriptStrings::kUtf16Le;
  auto takeBack = [&](const KeySection& deletion, const std::string* name) {
    std::erase_if(script.values, [&](const ScriptValue& value) { return Covers(deletion, name, value); });
  };
  auto refuse = [&](const ScriptLine& line, std::string reason) {
    script.values.clear();
    script.deletions.clear();
    script.refusal = ScriptRefusal{line.number, std::move(reason)};
    return script;
  };
  // None before the first key line and inside a key deletion.
  std::optional<KeySection> section;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i].text;
    if (IsKeyLine(line)) {
      Result<KeySection> read = ReadKeyLine(line);
      if (!read) return refuse(lines[i], read.error());
      section = std::move(*read);
      if (section->deleted) {
        takeBack(*section, nullptr);
        script.deletions.push_back({section->root, section->keyPath, true, ""});
        section.reset();
      }
      continue;
    }
    if (!section) continue;
    auto valueLine = ReadValueLine(line);
    if (!valueLine) continue;
    std::string keptAsBinary;
    auto value = ValueInInstallerNotation(valueLine->valuePart, strings, &keptAsBinary);
    if (Status doable = CheckValueLine(*section, *valueLine, value); !doable) return refuse(lines[i], doable.error());
    std::string name = EscapeLiteralBrackets(valueLine->name);
    if (!value) {
      takeBack(*section, &name);
      script.deletions.push_back({section->root, section->keyPath, false, std::move(name)});
      continue;
    }
    script.values.push_back(
        {section->root, section->keyPath, std::move(name), std::move(*value), std::move(keptAsBinary)});
  }
  return script;
}

std::optional<int> RootFromHiveName(std::string_view hiveName) {
  static constexpr std::tuple<std::string_view, std::string_view, int> kRoots[] = {
      {"HKEY_CLASSES_ROOT", "HKCR", 0},
      {"HKEY_CURRENT_USER", "HKCU", 1},
      {"HKEY_LOCAL_MACHINE", "HKLM", 2},
      {"HKEY_USERS", "HKU", 3},
  };
  for (const auto& [name, shortName, root] : kRoots)
    if (EqualsCaseBlind(hiveName, name) || EqualsCaseBlind(hiveName, shortName)) return root;
  return std::nullopt;
}

std::string VisibleText(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string visible;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte == 0)
      visible += "\\0";
    else if (byte < 0x20 || byte == 0x7F)
      visible.append("\\x").append(1, kDigits[byte >> 4]).append(1, kDigits[byte & 0xF]);
    else
      visible += c;
  }
  return visible;
}

std::string TrimQuotes(const std::string& text) {
  std::size_t first = text.find_first_not_of('"');
  if (first == std::string::npos) return {};
  std::size_t last = text.find_last_not_of('"');
  return text.substr(first, last - first + 1);
}

std::string& CollapseBackslashes(std::string& text) {
  std::string collapsed;
  collapsed.reserve(text.size());
  bool pairOpen = false;
  for (char c : text) {
    if (c == '\\' && pairOpen) {
      pairOpen = false;
      continue;
    }
    pairOpen = c == '\\';
    collapsed += c;
  }
  text = std::move(collapsed);
  return text;
}
