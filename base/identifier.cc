// The installer's identifier rule.
#include "base/identifier.h"

#include "base/ascii_form.h"
#include "base/text.h"

namespace {

// Tests characters by ASCII range, whatever the locale, and turns non-ASCII names into table keys
// that keep to the same rule.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool IsIdentifierCharacter(char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.'; }

bool IsIdentifier(std::string_view text, std::string_view alsoAllowed) {
  if (text.empty() || !(IsAsciiLetter(text[0]) || text[0] == '_')) return false;
  for (char c : text)
    if (!IsIdentifierCharacter(c) && alsoAllowed.find(c) == std::string_view::npos) return false;
  return true;
}

std::string KeyOfName(const std::string& name, std::size_t limit) {
  bool ascii = true;
  for (char c : name) ascii &= static_cast<unsigned char>(c) < 0x80;
  if (ascii) return name;
  std::string key = AsciiForm(name);
  for (char& c : key)
    if (!IsIdentifierCharacter(c)) c = '_';
  // A leading digit or dot may not start an identifier: "2Otcheta" becomes "_2Otcheta".
  if (key.empty() || !IsIdentifier(key.substr(0, 1))) key.insert(key.begin(), '_');
  const std::string hash = Concatenate({"_", StableHash(UpperCase(name))});
  // Only the readable part is cut, so the hash still tells long names apart: limit 38 less a
  // nine-character suffix leaves 29. The comparison keeps the unsigned subtraction from wrapping.
  if (key.size() + hash.size() > limit) key.resize(limit > hash.size() ? limit - hash.size() : 0);
  return key + hash;
}
