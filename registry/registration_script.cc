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
  std::string keyPath;
};

// The section a key line opens; none for a key deletion, whose values are
// skipped with it.
std::optional<KeySection> ReadKeyLine(const std::string& line) {
  if (line.size() > 1 && line[1] == '-') return std::nullopt;
  std::size_t backslash = line.find('\\');
  KeySection section;
  section.root = RootFromHiveName(line.substr(1, backslash - 1));
  section.keyPath = line.substr(backslash + 1);
  if (!section.keyPath.empty()) section.keyPath.pop_back();
  return section;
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

std::string ExpandableString(std::string_view bytes, ScriptStrings strings) {
  std::string text = DecodeStringData(bytes, strings);
  text.resize(std::min(text.size(), text.find('\0')));
  return "#%" + text;
}

// The installer reads "a[~]b" as a list of strings; a single string takes
// [~] at both ends (still "replace the value"), since without any [~] it
// would be written as a plain string.
std::string MultiString(std::string_view bytes, ScriptStrings strings) {
  std::string text = DecodeStringData(bytes, strings);
  std::vector<std::string_view> items;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t zero = rest.find('\0');
    std::string_view item = rest.substr(0, zero);
    if (item.empty()) break;  // an empty string ends the list
    items.push_back(item);
    rest = zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);
  }
  if (items.empty()) return "[~]";
  if (items.size() == 1) return "[~]" + std::string(items[0]) + "[~]";
  std::string joined(items[0]);
  for (std::size_t i = 1; i < items.size(); ++i) joined.append("[~]").append(items[i]);
  return joined;
}

// hex:... and hex(n):...; none when the text is not in that notation.
std::optional<std::string> HexValue(std::string_view text, ScriptStrings strings) {
  std::string_view rest = text.substr(3);
  std::uint32_t type = 3;  // binary
  if (!rest.empty() && rest[0] == '(') {
    std::size_t close = rest.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    auto number = ParseHexNumber(rest.substr(1, close - 1), 8);
    if (!number) return std::nullopt;
    type = *number;
    rest = rest.substr(close + 1);
  }
  if (rest.empty() || rest[0] != ':') return std::nullopt;
  auto bytes = ParseHexBytes(rest.substr(1));
  if (!bytes) return std::nullopt;
  if (type == 2) return ExpandableString(*bytes, strings);
  if (type == 7) return MultiString(*bytes, strings);
  return "#x" + HexDigits(*bytes);
}

}  // namespace

std::optional<std::string> ValueInInstallerNotation(std::string_view valuePart, ScriptStrings strings) {
  std::string_view text = Trim((valuePart));
  if (text == "-") return std::nullopt;
  if (auto quoted = ReadQuoted(text)) {
    // A leading "#" would make the installer read a number or bytes.
    if (!quoted->empty() && (*quoted)[0] == '#') quoted->insert(0, 1, '#');
    return quoted;
  }
  if (StartsWithCaseBlind(text, "dword:")) {
    if (auto number = ParseHexNumber(text.substr(6), 8))
      return "#" + std::to_string(static_cast<std::int32_t>(*number));
  }
  if (StartsWithCaseBlind(text, "hex")) {
    if (auto value = HexValue(text, strings)) return value;
  }
  std::string value = TrimQuotes(std::string(text));
  return CollapseBackslashes(value);
}

std::vector<ScriptValue> ReadRegistrationScript(std::string_view bytes) {
  std::vector<std::string> lines = ScriptLines(DecodeScriptText(bytes));
  ScriptStrings strings =
      !lines.empty() && lines.front() == "REGEDIT4" ? ScriptStrings::kEightBit : ScriptStrings::kUtf16Le;
  std::vector<ScriptValue> values;
  // None before the first key line and inside a key deletion.
  std::optional<KeySection> section;
  for (const std::string& line : lines) {
    if (IsKeyLine(line)) {
      section = ReadKeyLine(line);
      continue;
    }
    if (!section) continue;
    auto valueLine = ReadValueLine(line);
    if (!valueLine) continue;
    auto value = ValueInInstallerNotation(valueLine->valuePart, strings);
    if (!value) continue;
    values.push_back({section->root, section->keyPath, std::move(valueLine->name), std::move(*value)});
  }
  return values;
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
