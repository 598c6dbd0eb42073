// The installer's identifier rule.
#include "base/identifier.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool IsIdentifierCharacter(char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.'; }

bool IsIdentifier(std::string_view text, std::string_view alsoAllowed) {
  if (text.empty() || !(IsAsciiLetter(text[0]) || text[0] == '_')) return false;
  for (char c : text)
    if (!IsIdentifierCharacter(c) && alsoAllowed.find(c) == std::string_view::npos) return false;
  return true;
}
