// Fuzz target: the package check with every rule, over a package file
// written into the fuzzer's private folder, and its findings written in
// every report format.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check/finding_report.h"
#include "check/ice_rule.h"
#include "check/package_check.h"
#include "fuzz/fuzz_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string package = PrivateFolder() + "/package.msi";
  if (!WriteBytes(package, data, size)) return 0;
  Result<std::vector<Finding>> findings = CheckPackage(package);
  if (!findings) return 0;
  std::vector<ReportedRule> rules;
  for (const IceRule& rule : IceRules())
    if (rule.check) rules.push_back({std::string(rule.id), rule.severity, std::string(rule.summary)});
  for (const Finding& finding : *findings) FormatFinding(finding);
  SarifReport(package, *findings, rules, "fuzz", "0");
  JunitReport(package, *findings, rules);
  return 0;
}
