// Reading a registration script: lines, key sections, value lines, and each
// value's notation. The format is described in registration_script.h.
#include "registry/registration_script.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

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

// The cut lines of the text: no empty lines, no trailing blanks, and every
// line that ends in a backslash joined with the next one. A comment neither
// continues nor breaks a continued line, so a comment ending in a backslash
// cannot swallow the value after it.
std::vector<std::string> ScriptLines(const std::string& text) {
  std::vector<std::string> lines;
  bool continuing = false;
  std::size_t start = text.find_first_not_of("\r\n");
  while (start != std::string::npos) {
    std::size_t end = text.find_first_of("\r\n", start);
    std::string_view line = TrimEnd(std::string_view(text).substr(start, end - start));
    start = end == std::string::npos ? end : text.find_first_not_of("\r\n", end);
    if (line.empty() || (continuing && IsComment(line))) continue;
    if (continuing)
      lines.back().append(TrimStart(line));
    else
      lines.emplace_back(line);
    continuing = lines.back().back() == '\\' && !IsComment(lines.back());
    if (continuing) lines.back().pop_back();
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

bool IsKeyLine(const std::string& line) { return line[0] == '[' && line.find('\\') != std::string::npos; }

struct KeySection {
  int root = 2;
  std::string keyPath;   // in the installer's notation
  bool deleted = false;  // a key deletion, "[-HKEY_...\\...]"
};

KeySection ReadKeyLine(const std::string& line) {
  KeySection section;
  section.deleted = line.size() > 1 && line[1] == '-';
  std::size_t hiveStart = section.deleted ? 2 : 1;
  std::size_t backslash = line.find('\\');
  section.root = RootFromHiveName(line.substr(hiveStart, backslash - std::min(backslash, hiveStart)));
  std::string keyPath = line.substr(backslash + 1);
  if (!keyPath.empty()) keyPath.pop_back();
  section.keyPath = EscapeLiteralBrackets(keyPath);
  return section;
}

// A key path of nothing but backslashes names the hive itself, which a
// deletion must never reach.
bool NamesNoKey(std::string_view keyPath) { return keyPath.find_first_not_of('\\') == std::string_view::npos; }

bool EqualsCaseBlind(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithCaseBlind(a, b);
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

bool IsIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }

bool IsIdentifier(std::string_view text, std::string_view alsoAllowed = "") {
  if (text.empty() || !IsIdentifierStart(text[0])) return false;
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' &&
        alsoAllowed.find(c) == std::string_view::npos)
      return false;
  return true;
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

RegistrationScript ReadRegistrationScript(std::string_view bytes) {
  RegistrationScript script;
  std::vector<std::string> lines = ScriptLines(DecodeScriptText(bytes));
  if (lines.empty() || (lines.front() != kEditorHeader && lines.front() != kRegedit4Header)) return script;
  script.hasHeader = true;
  ScriptStrings strings = lines.front() == kRegedit4Header ? ScriptStrings::kEightBit : ScriptStrings::kUtf16Le;
  auto takeBack = [&](const KeySection& deletion, const std::string* name) {
    std::erase_if(script.values, [&](const ScriptValue& value) { return Covers(deletion, name, value); });
  };
  // None before the first key line and inside a key deletion.
  std::optional<KeySection> section;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (IsKeyLine(line)) {
      section = ReadKeyLine(line);
      if (section->deleted) {
        if (!NamesNoKey(section->keyPath)) {
          takeBack(*section, nullptr);
          script.deletions.push_back({section->root, section->keyPath, true, ""});
        }
        section.reset();
      }
      continue;
    }
    if (!section) continue;
    auto valueLine = ReadValueLine(line);
    if (!valueLine) continue;
    std::string name = EscapeLiteralBrackets(valueLine->name);
    std::string keptAsBinary;
    auto value = ValueInInstallerNotation(valueLine->valuePart, strings, &keptAsBinary);
    if (!value) {
      // The installer reads the Name "-" as the whole key.
      if (!NamesNoKey(section->keyPath) && name != "-") {
        takeBack(*section, &name);
        script.deletions.push_back({section->root, section->keyPath, false, std::move(name)});
      }
      continue;
    }
    script.values.push_back(
        {section->root, section->keyPath, std::move(name), std::move(*value), std::move(keptAsBinary)});
  }
  return script;
}

int RootFromHiveName(const std::string& hiveName) {
  static constexpr std::pair<std::string_view, int> kHives[] = {
      {"HKEY_CLASSES_ROOT", 0}, {"HKEY_CURRENT_USER", 1}, {"HKEY_LOCAL_MACHINE", 2}, {"HKEY_USERS", 3}};
  for (const auto& [name, root] : kHives)
    if (hiveName == name) return root;
  return 2;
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
