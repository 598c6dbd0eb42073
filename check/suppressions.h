// A suppression file: rows of a package excused from a rule, one a line
// ("ICE38 Component/Settings  # the reason"); blank lines and lines of
// only a comment are left out.
#pragma once

#include <string>
#include <vector>

#include "check/package_check.h"

struct Suppression {
  std::string rule;  // "ICE38", compared without case
  std::string row;   // "Component/Settings": the table, "/", the row's key
};

// Reads the file; answers false with the reason ("suppress.txt:3: ...")
// at the first line that is no suppression.
bool ReadSuppressions(const std::string& path, std::vector<Suppression>* suppressions, std::string* failure);

// Removes the findings a suppression excuses.
void Suppress(const std::vector<Suppression>& suppressions, std::vector<Finding>* findings);
