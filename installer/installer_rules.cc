// What the installer takes for a version.
#include "installer/installer_rules.h"

// Takes the text one dot-separated field at a time and returns at the first field that breaks a
// rule, or with success once a good field ends the text.
Status CheckInstallerVersion(const std::string& text) {
  static constexpr long kLimits[] = {255, 255, 65535, 65535};
  std::size_t field = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('.', start);
    if (end == std::string::npos) end = text.size();
    // Checked before kLimits is indexed, which has four entries.
    if (field == 4) return Failure{"it has more than four fields"};
    // An empty field covers empty text, "1..2" and a trailing dot as in "1.0.". Five digits at
    // most keep the value below 100000, so it cannot overflow.
    if (end == start || end - start > 5) return Failure{"its fields are not all numbers"};
    long value = 0;
    for (std::size_t i = start; i < end; ++i) {
      if (text[i] < '0' || text[i] > '9') return Failure{"its fields are not all numbers"};
      value = value * 10 + (text[i] - '0');
    }
    if (value > kLimits[field])
      return Failure{"field " + std::to_string(field + 1) + " is above " + std::to_string(kLimits[field])};
    ++field;
    if (end == text.size()) return {};
    start = end + 1;
  }
}
