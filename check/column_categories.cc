// The categories of column text, one test each; a value is judged as text
// alone, never by looking it up (references are the foreign keys' concern).
#include "check/column_categories.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>

#include "base/guid_form.h"
#include "base/text.h"

namespace {

// Judges column text against its category and answers the fault in words, or an empty string when
// there is none. Both category lookups go through one table from category name to test function,
// and larger tests are built from smaller ones: a path list from paths, a path from formatted
// text. CategoryFault settles empty values before it calls a test, and some tests rely on that
// because they read the first or last character at once. The table is built on first use and
// constant afterwards, so no call affects another.
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
// The cast is needed because a plain char may be negative, and the <cctype> functions are
// undefined for negative values other than EOF.
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

bool IsIdentifier(std::string_view text) {
  if (text.empty() || !(IsLetter(text[0]) || text[0] == '_')) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == '.'; });
}

// A number from 0 to `limit`, digits only.
bool IsNumberUpTo(std::string_view text, std::uint32_t limit) {
  // Ten digits at most keep the sum below far inside 64 bits, so it cannot wrap round to a small
  // value and pass the limit. Leading zeros count towards the ten.
  if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), IsDigit)) return false;
  std::uint64_t value = 0;
  for (char c : text) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value <= limit;
}

// Brackets and braces of formatted text come in pairs ("[Prop]",
// "[[Indirect]]", "{[a] and [b]}"); a text that leaves one open is cut
// short when the installer formats it. "[\[]" escapes a bracket.
bool IsFormattedText(std::string_view text) {
  int brackets = 0, braces = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // This must come before the counting: in "[\[]" the inner bracket would otherwise be counted
    // as one left open. At i = 0 the step goes to 3 and the loop moves on to 4, with both counts
    // unchanged.
    if (c == '[' && i + 3 < text.size() && text[i + 1] == '\\' && text[i + 3] == ']') {
      i += 3;  // "[\x]": an escaped character, whatever it is
      continue;
    }
    if (c == '[') ++brackets;
    // A closing bracket before its opening one fails at once; "]a[" would otherwise end with a
    // count of 0 and pass.
    if (c == ']' && --brackets < 0) return false;
    if (c == '{') ++braces;
    if (c == '}' && --braces < 0) return false;
  }
  return brackets == 0 && braces == 0;
}

// Conditions are judged by their shape: quotes closed and parentheses
// paired outside them, and no operator left without its right operand.
bool IsConditionText(std::string_view text) {
  int depth = 0;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    // A closing quote has already cleared the flag here and falls through harmlessly, as it is no
    // parenthesis.
    if (quoted) continue;
    if (c == '(') ++depth;
    if (c == ')' && --depth < 0) return false;
  }
  if (quoted || depth != 0) return false;
  std::string_view rest = Trim(text);
  // Text of blanks only is no condition, although CategoryFault lets a wholly empty value pass.
  if (rest.empty()) return false;
  static const char* const kTrailing[] = {"=",   "<",  ">",   "~",   "><",  "<<", ">>",
                                          "AND", "OR", "NOT", "XOR", "EQV", "IMP"};
  for (std::string_view op : kTrailing) {
    if (rest.size() < op.size() || !EqualsCaseBlind(rest.substr(rest.size() - op.size()), op)) continue;
    // A symbol at the end is an operator whatever stands before it, but a word may be just the
    // tail of a name. "BRAND" ends in "AND" after the letter R and passes; "A AND" has a blank
    // there and fails, as does "NOT" alone.
    bool word = IsLetter(op[0]);
    if (!word) return false;
    if (rest.size() == op.size() ||
        !(IsLetter(rest[rest.size() - op.size() - 1]) || IsDigit(rest[rest.size() - op.size() - 1]) ||
          rest[rest.size() - op.size() - 1] == '_'))
      return false;
  }
  return true;
}

constexpr std::string_view kNeverInLongNames = "\\?|><:/*\"";
// Holds all that long names refuse, and also the blank and + , ; = [ ].
constexpr std::string_view kNeverInShortNames = "\\?|><:/*\" +,;=[]";

// A short name: up to 8 characters, a dot and up to 3 more.
bool IsShortName(std::string_view name, bool wildcards) {
  // Of these three special cases only "." is a sound name; the empty name and ".." are not.
  if (name.empty() || name == "." || name == "..") return name == ".";
  std::size_t dot = name.find('.');
  // The first and last dot must be the same one. Without a dot both searches give npos, which also
  // compares equal, and the stem is then the whole name.
  if (dot != name.rfind('.')) return false;
  std::string_view stem = name.substr(0, dot), extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (stem.empty() || stem.size() > 8 || extension.size() > 3) return false;
  return std::all_of(name.begin(), name.end(), [&](char c) {
    // Wildcards stand in the forbidden set too, so they have to be let through before it is
    // searched. They still count towards the 8 and 3 characters.
    if (wildcards && (c == '*' || c == '?')) return true;
    return static_cast<unsigned char>(c) >= 0x20 && kNeverInShortNames.find(c) == std::string_view::npos;
  });
}

bool IsLongName(std::string_view name, bool wildcards) {
  // The length is counted in bytes. A name may not end in a blank or a dot, except for "." itself.
  if (name.empty() || name.size() > 255 || name.back() == ' ' || (name.back() == '.' && name != ".")) return false;
  return std::all_of(name.begin(), name.end(), [&](char c) {
    if (wildcards && (c == '*' || c == '?')) return true;
    return static_cast<unsigned char>(c) >= 0x20 && kNeverInLongNames.find(c) == std::string_view::npos;
  });
}

// "short|long", or one name that must then be a short one.
bool IsFilename(std::string_view text, bool wildcards) {
  std::size_t bar = text.find('|');
  // With wildcards a lone name may also be a long one, so "*.config" passes here but fails without
  // them, its extension having 6 characters.
  if (bar == std::string_view::npos) return IsShortName(text, wildcards) || (wildcards && IsLongName(text, true));
  // In "PROGRA~1|Program Files" the bar is at 8 and each side meets its own rule. A second bar
  // would fall into the long part, where it is forbidden.
  return IsShortName(text.substr(0, bar), wildcards) && IsLongName(text.substr(bar + 1), wildcards);
}

// A folder's names: target[:source], each a file name.
bool IsDefaultDir(std::string_view text) {
  std::size_t colon = text.find(':');
  std::string_view target = text.substr(0, colon);
  std::string_view source = colon == std::string_view::npos ? "" : text.substr(colon + 1);
  // Unlike a file name, a folder name without a bar may be long. With a bar, the part before it
  // must still be short.
  auto one = [](std::string_view name) {
    return IsFilename(name, false) || (name.find('|') == std::string_view::npos && IsLongName(name, false));
  };
  // A colon requires a sound source after it, so "Dir:" fails. A second colon ends up in the
  // source and fails as a forbidden character.
  return one(target) && (colon == std::string_view::npos || one(source));
}

// "C:\Folder", "\\server\share", or formatted text that gives one.
bool IsPath(std::string_view text) {
  if (!IsFormattedText(text)) return false;
  // Text with a property in it cannot be judged further, since its start may come from the
  // property's value; paired brackets are enough.
  if (text.find('[') != std::string_view::npos) return true;
  if (text.size() >= 3 && IsLetter(text[0]) && text[1] == ':' && text[2] == '\\') return true;
  return text.size() > 2 && text[0] == '\\' && text[1] == '\\';
}

bool IsLanguageList(std::string_view text) {
  std::size_t at = 0;
  while (true) {
    std::size_t comma = text.find(',', at);
    // Blanks round a number are allowed, but an empty field is not: "1033,1031" is read as two
    // numbers, while "1033," leaves an empty last field and fails.
    if (!IsNumberUpTo(Trim(text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at)),
                      65535))
      return false;
    if (comma == std::string_view::npos) return true;
    at = comma + 1;
  }
}

bool IsCabinet(std::string_view text) {
  // A leading # marks a cabinet held in the package itself. The 63 characters include the #.
  // Reading text[0] needs a value that is not empty, which CategoryFault ensures.
  if (text[0] == '#') return text.size() > 1 && text.size() <= 63 && IsIdentifier(text.substr(1));
  return IsShortName(text, false) || IsLongName(text, false);
}

using Test = std::string (*)(std::string_view);

std::string Fault(bool sound, const char* message) { return sound ? std::string() : message; }

// Categories without a rule of their own have entries too, or IsKnownCategory would deny them. The
// keys view string literals, so they stay valid, and they are matched with regard to case.
const std::map<std::string_view, Test, std::less<>>& Tests() {
  static const std::map<std::string_view, Test, std::less<>> kTests = {
      {"Text", [](std::string_view) { return std::string(); }},
      {"Binary", [](std::string_view) { return std::string(); }},
      {"Integer", [](std::string_view) { return std::string(); }},
      {"DoubleInteger", [](std::string_view) { return std::string(); }},
      {"TimeDate", [](std::string_view) { return std::string(); }},
      {"Identifier", [](std::string_view v) { return Fault(IsIdentifier(v), "Invalid identifier"); }},
      {"Property", [](std::string_view v) { return Fault(IsIdentifier(v), "Invalid property string"); }},
      {"CustomSource", [](std::string_view v) { return Fault(IsIdentifier(v), "Bad CustomSource data"); }},
      {"Formatted", [](std::string_view v) { return Fault(IsFormattedText(v), "Invalid format string"); }},
      {"KeyFormatted", [](std::string_view v) { return Fault(IsFormattedText(v), "Invalid format string"); }},
      {"FormattedSDDLText", [](std::string_view v) { return Fault(IsFormattedText(v), "Invalid format string"); }},
      {"Template", [](std::string_view v) { return Fault(IsFormattedText(v), "Invalid template string"); }},
      {"Condition", [](std::string_view v) { return Fault(IsConditionText(v), "Invalid conditional string"); }},
      {"Guid", [](std::string_view v) { return Fault(GuidFormOf(v) == GuidForm::kUpperCase, "Invalid GUID string"); }},
      {"Version", [](std::string_view v) { return Fault(IsVersionText(v), "Invalid version string"); }},
      {"Language", [](std::string_view v) { return Fault(IsLanguageList(v), "Invalid language id"); }},
      {"UpperCase",
       [](std::string_view v) {
         // Only the letters a to z are faults; digits, signs and bytes outside ASCII pass.
         return Fault(std::none_of(v.begin(), v.end(), [](char c) { return c >= 'a' && c <= 'z'; }),
                      "All UPPER case required");
       }},
      {"LowerCase",
       [](std::string_view v) {
         return Fault(std::none_of(v.begin(), v.end(), [](char c) { return c >= 'A' && c <= 'Z'; }),
                      "All lower case required");
       }},
      {"Filename", [](std::string_view v) { return Fault(IsFilename(v, false), "Invalid filename"); }},
      {"WildCardFilename",
       [](std::string_view v) { return Fault(IsFilename(v, true), "Invalid filename/usage of wildcards"); }},
      {"DefaultDir", [](std::string_view v) { return Fault(IsDefaultDir(v), "Invalid DefaultDir string"); }},
      {"Path", [](std::string_view v) { return Fault(IsPath(v), "Invalid full path"); }},
      {"AnyPath", [](std::string_view v) { return Fault(IsPath(v) || IsFilename(v, false), "Invalid full path"); }},
      {"Paths",
       [](std::string_view v) {
         std::size_t at = 0;
         while (true) {
           std::size_t semicolon = v.find(';', at);
           // Each piece must be a path by itself, so an empty piece fails: "C:\A;" gives "C:\A"
           // and then "".
           if (!IsPath(v.substr(at, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - at)))
             return std::string("Invalid full path");
           if (semicolon == std::string_view::npos) return std::string();
           at = semicolon + 1;
         }
       }},
      {"RegPath",
       [](std::string_view v) {
         return Fault(v[0] != '\\' && v.back() != '\\' && IsFormattedText(v), "Invalid registry path");
       }},
      {"Cabinet", [](std::string_view v) { return Fault(IsCabinet(v), "Bad cabinet syntax/name"); }},
      // A feature's key (an advertised shortcut) or formatted text naming
      // the target.
      {"Shortcut",
       [](std::string_view v) {
         // A bracket decides which rule applies: "[#file]" is tested as formatted text, "Main" as
         // a feature's key.
         bool formatted = v.find('[') != std::string_view::npos;
         return Fault(formatted ? IsFormattedText(v) : IsIdentifier(v), "Invalid shortcut target");
       }},
  };
  return kTests;
}

}  // namespace

bool IsKnownCategory(std::string_view category) { return Tests().count(category) > 0; }

std::string CategoryFault(std::string_view category, std::string_view value) {
  if (value.empty()) return {};
  auto test = Tests().find(category);
  // An unknown category finds no fault, so a caller that must tell it from a sound value asks
  // IsKnownCategory.
  return test == Tests().end() ? std::string() : test->second(value);
}

bool IsVersionText(std::string_view text) {
  std::size_t at = 0;
  for (int field = 0; field < 4; ++field) {
    std::size_t dot = text.find('.', at);
    if (!IsNumberUpTo(text.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at), 65535))
      return false;
    // The text may end after any field, so "1.2" is sound with two. In "1.2.3.4.5" the fourth
    // field is still followed by a dot, and the loop runs out into the failure below.
    if (dot == std::string_view::npos) return true;
    at = dot + 1;
  }
  return false;
}
