// The GUID form, checked character by character against its pattern.
#include "base/guid_form.h"

#include <cctype>

// Matches a text against a fixed 38-character pattern in one pass, noting on the way whether a
// hexadecimal letter is lower case; the upper-casing is separate and checks no form.
const char* const kGuidFormReason = "is no GUID in the installer's form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";

GuidForm GuidFormOf(std::string_view text) {
  static constexpr std::string_view kPattern = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  if (text.size() != kPattern.size()) return GuidForm::kMalformed;
  bool lower = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The character functions take only unsigned char values or EOF, so a negative char from a
    // non-ASCII byte must be converted first.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (kPattern[i] != 'X') {
      if (text[i] != kPattern[i]) return GuidForm::kMalformed;
    } else if (!std::isxdigit(c)) {
      return GuidForm::kMalformed;
    } else {
      lower |= std::islower(c) != 0;
    }
  }
  return lower ? GuidForm::kLowerCase : GuidForm::kUpperCase;
}

std::string UpperCaseGuid(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}
