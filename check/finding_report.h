// The findings of a package check as a CI reads them: SARIF 2.1.0 (one
// result a finding, the rule's number its ruleId, the package and the
// table row its location) and JUnit XML (one test case a rule, a failure
// an error).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check/package_check.h"

struct ReportedRule {
  std::string id;
  Finding::Severity severity;
  std::string summary;
};

// `rules`: the rules the check ran, for the tool's rule list and the test
// cases; `tool` and `version` name the program.
std::string SarifReport(const std::string& packagePath, const std::vector<Finding>& findings,
                        const std::vector<ReportedRule>& rules, std::string_view tool, std::string_view version);
std::string JunitReport(const std::string& packagePath, const std::vector<Finding>& findings,
                        const std::vector<ReportedRule>& rules);
