// The installer's form of a GUID, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
// in hexadecimal digits: the form of every product, upgrade, package and
// component code.
#pragma once

#include <string>
#include <string_view>

enum class GuidForm {
  kUpperCase,  // in the form, its letters upper case (as the installer's rules ask)
  kLowerCase,  // in the form, with a lower-case letter
  kMalformed,  // not in the form
};

GuidForm GuidFormOf(std::string_view text);

// The text with a to f upper-cased: the installer compares codes as text.
std::string UpperCaseGuid(std::string_view text);

// The reason for a message when `text` is no GUID: "is no GUID in the
// installer's form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
extern const char* const kGuidFormReason;
