// The reports carry any text a package holds: quotes, markup, control
// characters and bytes that are no UTF-8 come out as JSON and XML that
// Python's readers take, with the text still there where it can be.
#include "check/finding_report.h"

#include <gtest/gtest.h>

#include "tests/scenario.h"

using namespace scenario;

namespace {

TEST(FindingReport, HostileTextReadsBack) {
  const std::string hostile[] = {
      "quote \" and \\ backslash",
      "<testcase name=\"x\"/> & ]]>",
      "tab\tline\ncontrol \x01\x1f end",
      "latin-1 \xE9t\xE9",
      "cut \xE2\x82",
      "surrogate \xED\xA0\x80",
      "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC",
  };
  std::vector<Finding> findings;
  for (const std::string& text : hostile)
    findings.push_back(Finding{Finding::Severity::Error, "Property", text, "Value", text, "", "", "ICE03"});
  findings.push_back(Finding{Finding::Severity::Warning, "Property", "Other", "", "a warning", "", "", "codes"});
  const std::vector<ReportedRule> rules = {{"ICE03", Finding::Severity::Error, "columns & <values>"}};

  TempDir dir;
  WriteFile(dir / "report.sarif", SarifReport(dir / "odd \"name\".msi", findings, rules, "tool", "1.0"));
  WriteFile(dir / "report.xml", JunitReport(dir / "odd <name>.msi", findings, rules));
  const char* script = R"(
import json, sys, xml.etree.ElementTree as tree
report = json.load(open(sys.argv[1], encoding="utf-8"))
results = report["runs"][0]["results"]
assert len(results) == 8, len(results)
names = [r["locations"][0]["logicalLocations"][0]["name"] for r in results]
assert "Property/quote \" and \\ backslash" in names, names
assert "Property/\u00e9t\u00e9 \u20ac" in names, names
assert results[7]["ruleId"] == "codes" and results[7]["level"] == "warning"
suites = tree.parse(sys.argv[2]).getroot()
cases = {c.get("name"): c for c in suites.iter("testcase")}
assert len(cases["ICE03"].findall("failure")) == 7
assert "codes" in cases and cases["codes"].findall("failure") == []
)";
  scenario::Result read = RunProgram({"python3", "-c", script, dir / "report.sarif", dir / "report.xml"});
  EXPECT_EQ(read.status, 0) << read.err;
}

}  // namespace
