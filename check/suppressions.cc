// Reading suppression files and excusing findings by them.
#include "check/suppressions.h"

#include <algorithm>
#include <fstream>

#include "base/text.h"

bool ReadSuppressions(const std::string& path, std::vector<Suppression>* suppressions, std::string* failure) {
  suppressions->clear();
  std::ifstream in(path);
  if (!in) {
    *failure = path + ": the suppression file cannot be read";
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Without a '#' find gives npos and substr keeps the whole line. "ICE38 Component/Settings  #
    // the reason" becomes the rule ICE38 and the row Component/Settings.
    std::string_view text = Trim(std::string_view(line).substr(0, line.find('#')));
    if (text.empty()) continue;
    std::size_t blank = text.find_first_of(" \t");
    std::string_view rule = text.substr(0, blank);
    // A rule alone on its line gets an empty row, which has no slash and is refused below.
    std::string_view row = blank == std::string_view::npos ? "" : Trim(text.substr(blank));
    std::size_t slash = row.find('/');
    // A key may hold blanks (a registry value's name): the row is the rest.
    if (slash == 0 || slash == std::string_view::npos || slash + 1 == row.size()) {
      *failure = Concatenate({path, ":", std::to_string(number), ": ", Quote(text),
                              " is no suppression (a rule, a blank and Table/Key, as in ICE38 Component/Settings)"});
      return false;
    }
    suppressions->push_back({std::string(rule), std::string(row)});
  }
  return true;
}

// The finding's row is put together as the file spells it. It is compared with case, the rule
// without, and the whole row must match: Component/Set does not excuse Component/Settings.
void Suppress(const std::vector<Suppression>& suppressions, std::vector<Finding>* findings) {
  std::erase_if(*findings, [&](const Finding& finding) {
    const std::string row = finding.table + "/" + finding.key;
    return std::any_of(suppressions.begin(), suppressions.end(),
                       [&](const Suppression& s) { return EqualsCaseBlind(s.rule, finding.rule) && s.row == row; });
  });
}
