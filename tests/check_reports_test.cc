// kalvenstoke-pack --check-package as a CI runs it: choosing rules
// (--ice, --skip, --suppress), --list-rules, and the SARIF and JUnit
// reports read back by a schema validator and an XML reader.
#include <gtest/gtest.h>

#include <memory>

#include "base/file_copy.h"
#include "tests/sample_package.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

// Runs the built kalvenstoke-pack against a deliberately damaged package and compares its exit
// status, messages and reports with what is expected. The suite packs the sample once and damages
// a copy, which the fixture's tests share and none edits; files a test writes go to its own work_
// folder. Most runs go through Check, and the SARIF and JUnit output is saved and judged by Python
// scripts whose failed assertions become a nonzero status. The last test stands outside the
// fixture and builds a package of its own with wixl.
class CheckReports : public testing::Test {
 protected:
  // The sample's package with two findings: an ICE03 error and a warning
  // of the check's own (a second root folder).
  static void SetUpTestSuite() {
    // Must come first: PackTheSample and Package() both dereference dir_.
    dir_ = std::make_unique<TempDir>();
    PackTheSample(*dir_);
    ASSERT_TRUE(CopyFileReplacing(*dir_ / "examples/sample/app.msi", Package()));
    // The first statement sets 150 where the column allows at most 100, which gives kCentred. The
    // second leaves Directory_Parent null, so OTHERROOT becomes a root beside TARGETDIR and gives
    // kRoot.
    for (const char* sql : {"UPDATE `Dialog` SET `HCentering` = 150 WHERE `Dialog` = 'WelcomeDlg'",
                            "INSERT INTO `Directory` (`Directory`, `DefaultDir`) VALUES ('OTHERROOT', 'Other')"}) {
      scenario::Result built = RunProgram({"msibuild", Package(), "-q", sql});
      ASSERT_EQ(built.status, 0) << sql << ": " << built.err;
    }
  }
  static void TearDownTestSuite() { dir_.reset(); }
  // Usable only between SetUpTestSuite and TearDownTestSuite, while dir_ is set.
  static std::string Package() { return *dir_ / "broken.msi"; }

  // Takes the options by value, so the caller's table stays unchanged while the command is built
  // around them: {"--skip", "ICE03"} runs as kalvenstoke-pack --skip ICE03 --check-package
  // broken.msi.
  scenario::Result Check(std::vector<std::string> options) {
    options.insert(options.begin(), BuildDir() + "/kalvenstoke-pack");
    options.push_back("--check-package");
    options.push_back(Package());
    return RunProgram(options);
  }

  // Static because the suite hooks are static and gtest makes a new fixture object for each test;
  // work_, a plain member, is therefore fresh every time.
  static std::unique_ptr<TempDir> dir_;
  TempDir work_;
};
std::unique_ptr<TempDir> CheckReports::dir_;

// Begins at the colon because the tests put Package() in front; the final newline pins the end of
// the message.
const char* const kCentred =
    ": error: Dialog \"WelcomeDlg\", column HCentering: Value exceeds MaxValue: 150 (the most is 100)\n";
const char* const kRoot =
    ": warning: Directory \"OTHERROOT\", column Directory_Parent: the directory is a root other than TARGETDIR\n";

// The status is 1 while an error remains and 0 when only warnings do, unless --strict is given.
// The two findings are searched for separately, so other warnings in the output do not disturb a
// case.
TEST_F(CheckReports, RulesAreChosenAndRowsExcused) {
  WriteFile(work_ / "excused.txt",
            "# rows this product breaks on purpose\n\nICE03 Dialog/WelcomeDlg  # centred by hand\n");
  // Names a row without a finding, so the WelcomeDlg error must survive this suppression.
  WriteFile(work_ / "other.txt", "ice03 Dialog/OtherDlg\n");
  struct Case {
    const char* what;
    std::vector<std::string> options;
    int status;
    bool centred, root;
  };
  const Case cases[] = {
      {"every rule", {}, 1, true, true},
      {"only ICE03", {"--ice", "ICE03"}, 1, true, false},
      {"only a check of its own, without case", {"--ice=Directory-Tree"}, 0, false, true},
      {"ICE03 skipped", {"--skip", "ICE03"}, 0, false, true},
      {"two skipped", {"--skip", "ice03,directory-tree"}, 0, false, false},
      {"the rows excused", {"--suppress", work_ / "excused.txt"}, 0, false, true},
      {"another row excused", {"--suppress", work_ / "other.txt"}, 1, true, true},
      {"the warning made an error", {"--strict", "--skip", "ICE03"}, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scenario::Result run = Check(c.options);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Comparing the search result with the flag checks both ways: a finding must appear when
    // expected and be absent when not.
    EXPECT_EQ(run.err.find(Package() + kCentred) != std::string::npos, c.centred) << run.err;
    EXPECT_EQ(run.err.find(Package() + kRoot) != std::string::npos, c.root) << run.err;
  }
}

// The damaged package would give status 1 anyway, so it is the exact message, with no finding
// beside it, that shows the run was refused.
TEST_F(CheckReports, RefusesWhatItCannotCarryOut) {
  // The bad entry stands on the third line after a valid one and a blank one, so the expected
  // ":3:" shows that blank lines are counted. Its trailing comment is not part of the quoted text.
  WriteFile(work_ / "malformed.txt", "ICE03 Dialog/WelcomeDlg\n\nICE03 WelcomeDlg # no table\n");
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  // In the concatenated messages "/" binds tighter than "+", so the path is joined before the text
  // is added. The file none.txt is never written, which makes it unreadable.
  const Case cases[] = {
      {{"--ice", "ICE03,ICE999"},
       "kalvenstoke-pack: --ice ICE03,ICE999: \"ICE999\" is no rule (--list-rules lists them)\n"},
      {{"--skip", ""}, "kalvenstoke-pack: --skip : \"\" is no rule (--list-rules lists them)\n"},
      {{"--format", "html"}, "kalvenstoke-pack: --format html: the format is text, sarif or junit\n"},
      {{"--suppress", work_ / "malformed.txt"},
       "kalvenstoke-pack: " + work_ / "malformed.txt" +
           ":3: \"ICE03 WelcomeDlg\" is no suppression (a rule, a blank and Table/Key, as in ICE38 "
           "Component/Settings)\n"},
      {{"--suppress", work_ / "none.txt"},
       "kalvenstoke-pack: " + work_ / "none.txt" + ": the suppression file cannot be read\n"},
  };
  for (const Case& c : cases) {
    scenario::Result run = Check(c.options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(CheckReports, ListsEveryRule) {
  // Called directly rather than through Check, since listing the rules takes no package.
  scenario::Result run = RunProgram({BuildDir() + "/kalvenstoke-pack", "--list-rules"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("ICE03  error    every column's values"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("ICE00"), std::string::npos) << run.out;
}

// Python's jsonschema against the SARIF 2.1.0 schema, then the results:
// one a finding, ruleId the rule, the package and the row as location.
TEST_F(CheckReports, SarifValidatesAgainstItsSchema) {
  if (RunProgram({"python3", "-c", "import jsonschema"}).status != 0) GTEST_SKIP() << "python3-jsonschema missing";
  // The sample's own warnings, which README explains, left out.
  scenario::Result run = Check({"--format", "sarif", "--skip", "ICE50,ICE69"});
  EXPECT_EQ(run.status, 1) << run.err;
  // The findings belong in the report on standard output, so only the unsigned-package warning may
  // remain here.
  EXPECT_EQ(run.err, UnsignedPackageWarning(Package()));
  WriteFile(work_ / "report.sarif", run.out);
  // Rows are looked up by table, key and column. The printed count comes from the list, not the
  // dictionary, so two results for one row would still count as two.
  const char* script = R"(
import json, sys, jsonschema
report = json.load(open(sys.argv[1]))
jsonschema.validate(report, json.load(open(sys.argv[2])))
results = report["runs"][0]["results"]
by_row = {r["locations"][0]["logicalLocations"][0]["fullyQualifiedName"]: r for r in results}
centred = by_row["Dialog/WelcomeDlg/HCentering"]
assert centred["ruleId"] == "ICE03" and centred["level"] == "error", centred
assert centred["locations"][0]["physicalLocation"]["artifactLocation"]["uri"].endswith("broken.msi")
root = by_row["Directory/OTHERROOT/Directory_Parent"]
assert root["ruleId"] == "directory-tree" and root["level"] == "warning", root
rules = [r["id"] for r in report["runs"][0]["tool"]["driver"]["rules"]]
assert "ICE03" in rules, rules
print(len(results))
)";
  // With -c, Python puts the following arguments at sys.argv[1] and up: the report first, then the
  // schema.
  scenario::Result checked = RunProgram(
      {"python3", "-c", script, work_ / "report.sarif", SourceDir() + "/tests/data/sarif-schema-2.1.0.json"});
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_EQ(checked.out, "2\n");
}

// Python's xml.etree: one test case a rule, one failure an error, the
// warnings as the case's output.
TEST_F(CheckReports, JunitIsReadAsTestCases) {
  scenario::Result run = Check({"--format", "junit"});
  EXPECT_EQ(run.status, 1) << run.err;
  WriteFile(work_ / "report.xml", run.out);
  // The sample's own warnings are not skipped in this run, so the script looks at two named cases
  // and the failure total, not at the number of warnings.
  const char* script = R"(
import sys, xml.etree.ElementTree as tree
suites = tree.parse(sys.argv[1]).getroot()
assert suites.tag == "testsuites"
cases = {c.get("name"): c for c in suites.iter("testcase")}
failures = cases["ICE03"].findall("failure")
assert len(failures) == 1 and "HCentering" in failures[0].get("message"), failures
assert cases["directory-tree"].findall("failure") == []
assert "OTHERROOT" in cases["directory-tree"].find("system-out").text
assert suites.get("failures") == "1", suites.attrib
)";
  scenario::Result checked = RunProgram({"python3", "-c", script, work_ / "report.xml"});
  EXPECT_EQ(checked.status, 0) << checked.err << run.out;
}

}  // namespace

// A package another tool made, without a _Validation table: the built-in
// schema judges its standard tables, the check gives no error, and the
// package keeps its bytes.
TEST(ForeignPackage, WixlPackageIsCheckedAndLeftAsItWas) {
  if (RunProgram({"wixl", "--version"}).status != 0) GTEST_SKIP() << "wixl missing";
  TempDir dir;
  WriteFile(dir / "readme.txt", "hello\n");
  WriteFile(dir / "tiny.wxs", R"(<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Tiny" Language="1033" Version="1.0.0" Manufacturer="Someone"
           UpgradeCode="{0C9F5C0A-3B9F-4B0B-9A0D-6F7D1E2C3B4A}">
    <Package InstallerVersion="200" Compressed="yes" />
    <Media Id="1" Cabinet="tiny.cab" EmbedCab="yes" />
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLDIR" Name="Tiny">
          <Component Id="Main" Guid="{5A1B7C2D-8E9F-4A0B-B1C2-D3E4F5A6B7C8}">
            <File Id="readme" Source="readme.txt" KeyPath="yes" />
            <RegistryValue Root="HKLM" Key="Software\Tiny" Name="Installed" Type="integer" Value="1" />
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Complete" Level="1"><ComponentRef Id="Main" /></Feature>
  </Product>
</Wix>
)");
  // Run inside the folder because the document names readme.txt by a relative path.
  scenario::Result made = RunProgramIn(dir.path(), {"wixl", "-o", dir / "tiny.msi", dir / "tiny.wxs"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string before = ReadFile(dir / "tiny.msi");
  scenario::Result checked = RunProgram({BuildDir() + "/kalvenstoke-pack", "--check-package", dir / "tiny.msi"});
  EXPECT_EQ(checked.status, 0) << checked.err;
  // Warnings are allowed for a foreign package; only an error line fails the test.
  EXPECT_EQ(checked.err.find(": error: "), std::string::npos) << checked.err;
  // A plain comparison keeps a failure from printing two whole binary packages. It has to precede
  // the msibuild edit below, which changes the file.
  EXPECT_TRUE(ReadFile(dir / "tiny.msi") == before);

  // A fault the built-in schema knows is found in it too.
  scenario::Result broken = RunProgram({"msibuild", dir / "tiny.msi", "-q",
                              "UPDATE `Component` SET `Directory_` = 'NOWHERE' WHERE `Component` = 'Main'"});
  ASSERT_EQ(broken.status, 0) << broken.err;
  // With only ICE03 chosen, the status 1 must come from the broken directory reference and not
  // from another rule.
  checked = RunProgram({BuildDir() + "/kalvenstoke-pack", "--ice", "ICE03", "--check-package", dir / "tiny.msi"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.err.find("error: Component \"Main\", column Directory_: \"NOWHERE\" names no Directory row"),
            std::string::npos)
      << checked.err;
}
