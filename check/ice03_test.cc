// ICE03 against the sample's package: clean as built, then broken one
// column rule at a time with msibuild statements on a copy; each copy must
// give exactly the one finding of its fault.
#include "check/ice03.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "base/file_copy.h"
#include "check/column_categories.h"
#include "tests/sample_package.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

// Puts the rule's number in front of FormatFinding's text, so the tests compare plain strings such
// as "ICE03 error: Media ..." and a failure prints them whole. The findings keep the order the
// check gave them.
std::vector<std::string> Lines(const std::vector<Finding>& findings) {
  std::vector<std::string> lines;
  for (const Finding& finding : findings) lines.push_back(finding.rule + " " + FormatFinding(finding));
  return lines;
}

// Building the sample is done once for the suite. The tests then share that one package and alter
// only copies of it, so no case's statements reach the next case.
class Ice03 : public testing::Test {
 protected:
  // The folder must exist before the sample is packed into it. Both the function and dir_ are
  // static because gtest calls this before it constructs the first fixture object.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    PackTheSample(*dir_);
  }
  // Gives the folder up when the suite ends instead of leaving it to the destruction of statics at
  // program exit.
  static void TearDownTestSuite() { dir_.reset(); }

  // ICE03's findings on a copy of the sample's package with the
  // statements carried out by msibuild, less those of the package as
  // built.
  std::vector<std::string> FindingsAfter(const std::vector<std::string>& statements) {
    // The broken copy and the baseline each get their own copy of the package, so it makes no
    // difference that the first call computes the baseline second.
    std::vector<std::string> lines = AllFindingsAfter(statements);
    // Computed on the first call and kept for the later ones. This holds as long as nothing
    // changes the built package in dir_ after SetUpTestSuite.
    static const std::vector<std::string> clean = AllFindingsAfter({});
    // Lines are matched whole: a baseline finding whose text the statements changed, even in one
    // value, stays in the result, while one that reads the same is dropped wherever it occurs.
    std::erase_if(lines, [&](const std::string& line) { return std::count(clean.begin(), clean.end(), line) > 0; });
    return lines;
  }
  static std::vector<std::string> AllFindingsAfter(const std::vector<std::string>& statements) {
    // Lives until the function returns, so the copy outlasts both the msibuild runs and the check
    // that reads it.
    TempDir copies;
    std::string path = copies / "broken.msi";
    // EXPECT and not ASSERT, here and below, because gtest's fatal assertions can only be used in
    // functions that return void.
    EXPECT_TRUE(CopyFileReplacing(*dir_ / "examples/sample/app.msi", path));
    for (const std::string& sql : statements) {
      // One msibuild run for each statement, in the order given, so a later statement sees what
      // the earlier ones left: the last case drops _Validation first and then updates Dialog. The
      // scenario:: is spelled out because the program has a Result of its own, used below for the
      // check.
      scenario::Result run = RunProgram({"msibuild", path, "-q", sql});
      EXPECT_EQ(run.status, 0) << sql << ": " << run.err;
    }
    // Limits the run to ICE03, since a statement that breaks one column may well upset other
    // rules, whose findings would spoil the exact comparison.
    CheckChoice choice;
    choice.only = {"ICE03"};
    ::Result<std::vector<Finding>> findings = CheckPackage(path, choice);
    EXPECT_TRUE(findings) << findings.error();
    // A failed check gives an empty list. The EXPECT above has already failed the test by then, so
    // the empty list cannot pass for a clean package.
    return findings ? Lines(*findings) : std::vector<std::string>();
  }

  static std::unique_ptr<TempDir> dir_;
};
std::unique_ptr<TempDir> Ice03::dir_;

// FindingsAfter subtracts whatever the built package already reports, so it would not show a
// finding the sample has from the start. This test is what catches one.
TEST_F(Ice03, TheSampleAndTheTemplateAreClean) {
  EXPECT_EQ(AllFindingsAfter({}), std::vector<std::string>());
  CheckChoice choice;
  choice.only = {"ICE03"};
  ::Result<std::vector<Finding>> findings = CheckPackage(BuildDir() + "/Base.msi", choice);
  // Fatal, because the next line dereferences the result.
  ASSERT_TRUE(findings) << findings.error();
  EXPECT_EQ(Lines(*findings), std::vector<std::string>());
}

// Each case compares against a list of exactly one line, so a second finding caused by the same
// statement fails it just as a missing one does.
TEST_F(Ice03, EachBrokenColumnRuleGivesItsFinding) {
  // The label for a failure's trace, the statements that do the damage, and the one complete line
  // expected back.
  struct Case {
    const char* what;
    std::vector<std::string> statements;
    std::string finding;
  };
  // Expected labels join a row's key columns with slashes, empty ones included: "not-a-guid////0"
  // is five key columns, the middle three empty. A File row is labelled by its installed path, so
  // the case that breaks FileName shows the broken name there too. Some cases edit the schema and
  // leave the data alone: setting Nullable to 'N' makes the already empty VolumeLabel a fault, and
  // deleting a _Validation row leaves its column without a rule.
  const Case cases[] = {
      {"empty where the schema forbids it",
       {"UPDATE `_Validation` SET `Nullable` = 'N' WHERE `Table` = 'Media' AND `Column` = 'VolumeLabel'"},
       "ICE03 error: Media \"1\", column VolumeLabel: Not a nullable column"},
      {"above MaxValue",
       {"UPDATE `Dialog` SET `HCentering` = 150 WHERE `Dialog` = 'WelcomeDlg'"},
       "ICE03 error: Dialog \"WelcomeDlg\", column HCentering: Value exceeds MaxValue: 150 (the most is 100)"},
      {"below MinValue",
       {"UPDATE `Control` SET `X` = -5 WHERE `Dialog_` = 'WelcomeDlg' AND `Control` = 'Title'"},
       "ICE03 error: Control \"WelcomeDlg/Title\", column X: Value below MinValue: -5 (the least is 0)"},
      {"number outside the set",
       {"UPDATE `RemoveFile` SET `InstallMode` = 4 WHERE `FileKey` = 'ProgramGroup'"},
       "ICE03 error: RemoveFile \"ProgramGroup\", column InstallMode: Value not a member of the set: \"4\""},
      {"text outside the set",
       {"INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`) VALUES ('WelcomeDlg', "
        "'Title', 'Blink', '1')"},
       "ICE03 error: ControlCondition \"WelcomeDlg/Title/Blink/1\", column Action: Value not a member of the set: "
       "\"Blink\""},
      {"foreign key naming no row",
       {"INSERT INTO `EventMapping` (`Dialog_`, `Control_`, `Event`, `Attribute`) VALUES ('NoDlg', 'Title', "
        "'SelectionSize', 'Text')"},
       "ICE03 error: EventMapping \"NoDlg/Title/SelectionSize\", column Dialog_: Not a valid foreign key: \"NoDlg\" "
       "names no row of Dialog"},
      {"identifier",
       {"UPDATE `Control` SET `Property` = 'Not Valid' WHERE `Dialog_` = 'WelcomeDlg' AND `Control` = 'Title'"},
       "ICE03 error: Control \"WelcomeDlg/Title\", column Property: Invalid identifier: \"Not Valid\""},
      {"formatted text left open",
       {"UPDATE `Control` SET `Text` = '[ProductName' WHERE `Dialog_` = 'WelcomeDlg' AND `Control` = 'Title'"},
       "ICE03 error: Control \"WelcomeDlg/Title\", column Text: Invalid format string: \"[ProductName\""},
      {"template left open",
       {"UPDATE `ActionText` SET `Template` = 'Property: [1' WHERE `Action` = 'AppSearch'"},
       "ICE03 error: ActionText \"AppSearch\", column Template: Invalid template string: \"Property: [1\""},
      {"condition left open",
       {"INSERT INTO `LaunchCondition` (`Condition`, `Description`) VALUES ('(VersionNT >= 600', 'Too old')"},
       "ICE03 error: LaunchCondition \"(VersionNT >= 600\", column Condition: Invalid conditional string: "
       "\"(VersionNT >= 600\""},
      {"GUID",
       {"INSERT INTO `Upgrade` (`UpgradeCode`, `Attributes`, `ActionProperty`) VALUES ('not-a-guid', 0, 'OLDER')"},
       "ICE03 error: Upgrade \"not-a-guid////0\", column UpgradeCode: Invalid GUID string: \"not-a-guid\""},
      {"upper case",
       {"INSERT INTO `Upgrade` (`UpgradeCode`, `Attributes`, `ActionProperty`) VALUES "
        "('{B2C1B0C4-1D4B-4F43-9F4E-0A3F4E6B7C11}', 0, 'older')"},
       "ICE03 error: Upgrade \"{B2C1B0C4-1D4B-4F43-9F4E-0A3F4E6B7C11}////0\", column ActionProperty: All UPPER case "
       "required: \"older\""},
      {"version",
       {"UPDATE `File` SET `Version` = '1.2.x' WHERE `File` = '_0000001.___'"},
       "ICE03 error: File \"Sample Notes 1.0\\notes.cmd\" (_0000001.___), column Version: Invalid version string: "
       "\"1.2.x\""},
      {"language",
       {"UPDATE `File` SET `Language` = 'en' WHERE `File` = '_0000001.___'"},
       "ICE03 error: File \"Sample Notes 1.0\\notes.cmd\" (_0000001.___), column Language: Invalid language id: "
       "\"en\""},
      {"file name",
       {"UPDATE `File` SET `FileName` = 'notes.txt|a/b.txt' WHERE `File` = '_0000001.___'"},
       "ICE03 error: File \"Sample Notes 1.0\\a/b.txt\" (_0000001.___), column FileName: Invalid filename: "
       "\"notes.txt|a/b.txt\""},
      {"wildcard file name",
       {"UPDATE `RemoveFile` SET `FileName` = 'old|a:b*' WHERE `FileKey` = 'ProgramGroup'"},
       "ICE03 error: RemoveFile \"ProgramGroup\", column FileName: Invalid filename/usage of wildcards: \"old|a:b*\""},
      {"folder names",
       {"INSERT INTO `Directory` (`Directory`, `Directory_Parent`, `DefaultDir`) VALUES ('BADDIR', 'TARGETDIR', "
        "'a<b')"},
       "ICE03 error: Directory \"BADDIR\", column DefaultDir: Invalid DefaultDir string: \"a<b\""},
      {"registry path",
       {"UPDATE `Registry` SET `Key` = '\\Software\\Sample' WHERE `Registry` = 'Version'"},
       "ICE03 error: Registry \"Version\", column Key: Invalid registry path: \"\\Software\\Sample\""},
      {"custom action source",
       {"UPDATE `CustomAction` SET `Source` = 'no source' WHERE `Action` = 'SetInstallLocation'"},
       "ICE03 error: CustomAction \"SetInstallLocation\", column Source: Bad CustomSource data: \"no source\""},
      {"property",
       {"UPDATE `Media` SET `Source` = 'no property' WHERE `DiskId` = 1"},
       "ICE03 error: Media \"1\", column Source: Invalid property string: \"no property\""},
      {"column the package's schema lacks",
       {"DELETE FROM `_Validation` WHERE `Table` = 'UIText' AND `Column` = 'Text'"},
       "ICE03 error: UIText, column Text: Missing data in _Validation table or old Database: no row for the column"},
      {"category the schema does not know",
       {"UPDATE `_Validation` SET `Category` = 'Colour' WHERE `Table` = 'UIText' AND `Column` = 'Text'"},
       "ICE03 error: _Validation \"UIText/Text\", column Category: _Validation table: Invalid category string "
       "\"Colour\""},
      {"without a _Validation table, the built-in schema",
       {"DROP TABLE `_Validation`", "UPDATE `Dialog` SET `HCentering` = 150 WHERE `Dialog` = 'WelcomeDlg'"},
       "ICE03 error: Dialog \"WelcomeDlg\", column HCentering: Value exceeds MaxValue: 150 (the most is 100)"},
  };
  for (const Case& c : cases) {
    // All cases fail at the same source line; the trace tells which one it was.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindingsAfter(c.statements), std::vector<std::string>{c.finding});
  }
}

// The categories' edges that a package's rows rarely show.
TEST(ColumnCategories, JudgeTextByItsKind) {
  // `sound` is true where CategoryFault must return an empty string.
  struct Case {
    const char* category;
    const char* value;
    bool sound;
  };
  // Many pairs sit on either side of a limit: 65535 passes as a version field and 65536 does not,
  // four fields pass and five do not. Others hold characters that must not be misread: the
  // parenthesis in A = "(" is inside a quoted string and opens no group, and BRAND ends in the
  // letters of AND but is one name.
  const Case cases[] = {
      {"Identifier", "_Main.1", true},
      {"Identifier", "1Main", false},
      {"Formatted", "[[Indirect]]", true},
      {"Formatted", "{[A] [B]}", true},
      {"Formatted", "[\\[]", true},
      {"Formatted", "a]b", false},
      {"Condition", "NOT Installed", true},
      {"Condition", "A = \"(\"", true},
      {"Condition", "VersionNT >=", false},
      {"Condition", "Installed AND", false},
      {"Condition", "BRAND", true},
      {"Version", "1.2.3.65535", true},
      {"Version", "1.2.3.4.5", false},
      {"Version", "65536", false},
      {"Filename", "README.TXT", true},
      {"Filename", "readme~1.txt|Read Me.txt", true},
      {"Filename", "too long.txt", false},
      {"Filename", "a.b.c|x", false},
      {"DefaultDir", ".", true},
      {"DefaultDir", "SourceDir", true},
      {"DefaultDir", "PROGRA~1|Program Files:Source", true},
      {"Language", "1033,0", true},
      {"Language", "1033;0", false},
      {"Cabinet", "#app.cab", true},
      {"Cabinet", "app 2.cab", true},
      {"Cabinet", "#", false},
      {"Guid", "{B2C1B0C4-1D4B-4F43-9F4E-0A3F4E6B7C11}", true},
      {"Guid", "{b2c1b0c4-1d4b-4f43-9f4e-0a3f4e6b7c11}", false},
      {"Shortcut", "[#main.exe]", true},
      {"Shortcut", "MainFeature", true},
      {"Path", "C:\\Tools", true},
      {"Path", "[INSTALLDIR]bin", true},
      {"Path", "relative", false},
      {"Paths", "C:\\a;[B]", true},
  };
  // Only whether there is a fault is compared here; the wording of the messages is covered by the
  // package cases above.
  for (const Case& c : cases)
    EXPECT_EQ(CategoryFault(c.category, c.value).empty(), c.sound) << c.category << " " << c.value;
  // Category names are checked apart from values; "Colour" is the same unknown name that the
  // package case writes into _Validation.
  EXPECT_TRUE(IsKnownCategory("WildCardFilename"));
  EXPECT_FALSE(IsKnownCategory("Colour"));
}

}  // namespace

namespace {

// The template's _Validation table as libmsi stored it, read back by
// msiinfo: every row of the table file, none changed or lost.
TEST(TemplateSchema, TheTemplateHoldsTheValidationTableWhole) {
  // Makes the two texts comparable whatever their row order or line endings: "b\r\na" becomes the
  // lines "a" and "b". Duplicates are kept, so a row stored twice still shows as a difference.
  auto sortedLines = [](const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else if (c != '\r') {
        line += c;
      }
    }
    // Keeps a last line that has no newline after it, which the loop alone would lose.
    if (!line.empty()) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  scenario::Result exported = RunProgram({"msiinfo", "export", BuildDir() + "/Base.msi", "_Validation"});
  // Stops here if the export failed, as comparing its output with the table file would only bury
  // the real error under a long list of differences.
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(sortedLines(exported.out), sortedLines(ReadFile(SourceDir() + "/template/_Validation.idt")));
}

}  // namespace
