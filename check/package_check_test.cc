// The package check against the sample product's package, good as built
// and then broken one way per case by SQL through the installer functions;
// each broken package must show its finding's line. The template and the
// good package check without errors.
#include "check/package_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "base/file_copy.h"
#include "installer/msi_handle.h"
#include "tests/sample_package.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

// Turns findings into the text a user would read, one string per finding in the order the check
// gave them. The order matters to the template test, which compares the whole vector, while the
// broken cases search it for one line. Since the strings come from FormatFinding, a change of
// wording there must be followed in the expected texts below.
std::vector<std::string> Lines(const std::vector<Finding>& findings) {
  std::vector<std::string> lines;
  for (const Finding& finding : findings) lines.push_back(FormatFinding(finding));
  return lines;
}

// The fixture splits its files by lifetime. The good package is costly to build, so the whole
// suite shares it and the tests read it or copy it but do not write to it. The changed copies go
// to a folder that belongs to the single test, because googletest constructs a new fixture object
// for each one.
class PackageCheck : public testing::Test {
 protected:
  // The sample's package, built once through the pipeline (which checks it
  // too). Its LOCALPATH is relative: it is built from the source folder.
  static void SetUpTestSuite() {
    // The folder has to exist before the next call, which packs into it through the reference. It
    // is created here instead of in a static initializer, so nothing touches the disk until the
    // suite actually runs.
    dir_ = std::make_unique<TempDir>();
    PackTheSample(*dir_);
  }
  // Destroys the folder object when the suite ends and not during static destruction at program
  // exit. Good() dereferences this pointer and must not be called after this point.
  static void TearDownTestSuite() { dir_.reset(); }
  // Valid between SetUpTestSuite and TearDownTestSuite, since it dereferences dir_ without a test
  // for null.
  static std::string Good() { return *dir_ / "examples/sample/app.msi"; }

  // A copy of the good package with the statements carried out.
  std::string Broken(const std::vector<std::string>& statements, const std::string& packageCode = "") {
    // Every call within a test uses the same file name, so a new call replaces the package of the
    // one before. A path returned earlier then leads to the newer content: finish all checks on
    // one broken package before asking for the next.
    std::string path = copies_ / "broken.msi";
    // EXPECT and not ASSERT, here and below: googletest's fatal assertions return without a value
    // and so do not compile in a function that returns a string. A failure is recorded, and the
    // function still goes on to return the path.
    EXPECT_TRUE(CopyFileReplacing(Good(), path));
    MsiHandle database;
    // Transacted mode gathers the changes and writes them to the file at MsiDatabaseCommit.
    // Closing the database without that commit would drop them and leave a plain copy of the good
    // package.
    EXPECT_EQ(MsiOpenDatabaseA(path.c_str(), MSIDBOPEN_TRANSACT, database.out()), ERROR_SUCCESS);
    for (const std::string& sql : statements) {
      // A fresh view for each statement, scoped to the loop body, so no view is still held when
      // the database is committed.
      MsiHandle view;
      // Opening the view parses the SQL, so a mistyped statement or an unknown table shows up
      // here, with the statement printed.
      EXPECT_EQ(MsiDatabaseOpenViewA(database.get(), sql.c_str(), view.out()), ERROR_SUCCESS) << sql;
      // Executing carries out the change. The 0 stands for no parameter record, which is right
      // because the statements spell out their values and contain no "?" markers. The tables'
      // references are not enforced at this point, which is what lets a case store a key that
      // names no row.
      EXPECT_EQ(MsiViewExecute(view.get(), 0), ERROR_SUCCESS) << sql;
    }
    // The package code lives in the summary information stream and not in a table, so SQL cannot
    // reach it and it needs this separate path. An empty argument keeps the code of the good
    // package.
    if (!packageCode.empty()) {
      MsiHandle summary;
      // The null path says to use the open database handle. The 1 is the number of properties that
      // may be changed; with 0 the summary information would open read-only and the next call
      // could not set anything.
      EXPECT_EQ(MsiGetSummaryInformationA(database.get(), nullptr, 1, summary.out()), ERROR_SUCCESS);
      // Property 9 is the Revision Number, where an installation package keeps its package code.
      // With VT_LPSTR the string argument counts, and the integer 0 and the null file time are
      // ignored.
      MsiSummaryInfoSetPropertyA(summary.get(), 9, VT_LPSTR, 0, nullptr, packageCode.c_str());
      // Writes the changed property back into the database's summary stream. It must come before
      // the commit below, which is what makes it reach the file.
      MsiSummaryInfoPersist(summary.get());
    }
    // Makes the SQL changes and the summary change permanent together. Everything before this line
    // is still pending.
    EXPECT_EQ(MsiDatabaseCommit(database.get()), ERROR_SUCCESS);
    return path;
  }

  // A pointer, so that the folder can be made and destroyed by the suite's set-up and tear-down
  // instead of living as long as the program.
  static std::unique_ptr<TempDir> dir_;
  // Not static, unlike dir_: each test starts with its own folder, so one test's broken.msi cannot
  // be seen by another.
  TempDir copies_;
};
std::unique_ptr<TempDir> PackageCheck::dir_;

// The result type is written ::Result because `using namespace scenario` also brings in
// scenario::Result, the outcome of a program run, and the bare name would be ambiguous. The
// command test below names the other one in full for the same reason.
TEST_F(PackageCheck, TheSampleAndTheTemplateHaveNoErrors) {
  ::Result<std::vector<Finding>> sample = CheckPackage(Good());
  // Fatal, because the next line dereferences the result, which holds findings only when the check
  // succeeded.
  ASSERT_TRUE(sample) << sample.error();
  // With strict off, warnings are tolerated and a single error fails the test. The findings are
  // printed in either severity to show what went wrong.
  EXPECT_FALSE(FindingsFail(*sample, false)) << testing::PrintToString(Lines(*sample));
  // The template lacks only what every document gives: the product's code
  // and version.
  ::Result<std::vector<Finding>> base = CheckPackage(BuildDir() + "/Base.msi");
  ASSERT_TRUE(base) << base.error();
  // Compares the complete list, so an extra warning, a missing error or a changed order fails too.
  // This is stricter than the sample's check above, which lets warnings pass.
  EXPECT_EQ(Lines(*base), (std::vector<std::string>{
                              "error: Property \"ProductCode\", column Value: the package has no ProductCode",
                              "error: Property \"ProductVersion\", column Value: the package has no ProductVersion"}));
}

// One row of the table below. It is an aggregate whose last two members have defaults, so most
// cases give three values. The members are filled by position: a case that needs `absent` must
// also give `packageCode`, as "" when the code should stay, which is what the SELFROOT case does.
struct BrokenCase {
  // Labels the case in failure messages and has no effect on the check.
  const char* what;
  // Run in order on one copy. The list may be empty, as in the case that changes nothing but the
  // package code.
  std::vector<std::string> statements;
  // Compared as a whole line, severity included, so an error that turns into a warning fails the
  // case.
  std::string expected;  // one line of the findings
  std::string packageCode = "";
  // Guards against a second, wrong verdict on the same row. A directory that is its own parent
  // counts as a root, so SELFROOT must give the root warning and not the loop error, although
  // following its parents would go round for ever.
  std::string absent = "";  // a line that must not show
};

// Each case starts again from the good package, so the damage of one does not add to the next. The
// expected line has to be among the findings but need not be alone, since one broken reference can
// upset several rules.
TEST_F(PackageCheck, EachBrokenPackageShowsItsFinding) {
  // 92 is 20 more than the 72 characters the column holds. The key consists of letters alone, so
  // it still is a valid identifier and the length is what is wrong with it. The parentheses
  // matter: with braces, {92, 'D'} would be a string of two characters.
  const std::string longKey(92, 'D');
  // The statements rely on the sample's own keys and numbers, so a change to the sample may have
  // to be repeated here. For example, its notessans.ttf has Sequence 4; lowering LastSequence to 3
  // leaves 4 above 3 and gives the error. A statement whose WHERE no longer matches a row leaves
  // the package as it was, and the case then fails because its line is absent. The loop case needs
  // two rows, LOOPA and LOOPB, each naming the other as parent; the first is inserted before its
  // parent exists.
  const std::vector<BrokenCase> cases = {
      {"file's component",
       {"UPDATE `File` SET `Component_` = 'Nowhere' WHERE `File` = '_0000002.___'"},
       "error: File \"readme.txt\" (_0000002.___), column Component_: \"Nowhere\" names no Component row"},
      {"component's directory",
       {"UPDATE `Component` SET `Directory_` = 'NOWHERE' WHERE `Component` = 'Documents'"},
       "error: Component \"Documents\", column Directory_: \"NOWHERE\" names no Directory row"},
      {"directory's parent",
       {"UPDATE `Directory` SET `Directory_Parent` = 'GONE' WHERE `Directory` = 'INSTALLDIR'"},
       "error: Directory \"INSTALLDIR\", column Directory_Parent: \"GONE\" names no Directory row"},
      {"feature link's feature",
       {"INSERT INTO `FeatureComponents` (`Feature_`, `Component_`) VALUES ('Ghost', 'Documents')"},
       "error: FeatureComponents \"Ghost/Documents\", column Feature_: \"Ghost\" names no Feature row"},
      {"feature link's component",
       {"INSERT INTO `FeatureComponents` (`Feature_`, `Component_`) VALUES ('Settings', 'Ghost')"},
       "error: FeatureComponents \"Settings/Ghost\", column Component_: \"Ghost\" names no Component row"},
      {"feature's parent",
       {"UPDATE `Feature` SET `Feature_Parent` = 'Ghost' WHERE `Feature` = 'Settings'"},
       "error: Feature \"Settings\", column Feature_Parent: \"Ghost\" names no Feature row"},
      {"feature's directory",
       {"UPDATE `Feature` SET `Directory_` = 'NODIR' WHERE `Feature` = 'Settings'"},
       "error: Feature \"Settings\", column Directory_: \"NODIR\" names no Directory row"},
      {"shortcut's folder",
       {"UPDATE `Shortcut` SET `Directory_` = 'NOFOLDER' WHERE `Shortcut` = 'notes.cmd1'"},
       "error: Shortcut \"notes.cmd1\", column Directory_: \"NOFOLDER\" names no Directory row"},
      {"shortcut's component",
       {"UPDATE `Shortcut` SET `Component_` = 'Ghost' WHERE `Shortcut` = 'notes.cmd1'"},
       "error: Shortcut \"notes.cmd1\", column Component_: \"Ghost\" names no Component row"},
      {"shortcut's icon",
       {"UPDATE `Shortcut` SET `Icon_` = 'gone.ico' WHERE `Shortcut` = 'notes.cmd1'"},
       "error: Shortcut \"notes.cmd1\", column Icon_: \"gone.ico\" names no Icon row"},
      {"advertised target",
       {"UPDATE `Shortcut` SET `Target` = 'NoFeature' WHERE `Shortcut` = 'guide.txt1'"},
       "error: Shortcut \"guide.txt1\", column Target: \"NoFeature\" names no Feature row (an advertised shortcut's "
       "target is its feature)"},
      {"registry value's component",
       {"UPDATE `Registry` SET `Component_` = 'Ghost' WHERE `Registry` = 'Version'"},
       "error: Registry \"Version\", column Component_: \"Ghost\" names no Component row"},
      {"registry removal's component",
       {"INSERT INTO `RemoveRegistry` (`RemoveRegistry`, `Root`, `Key`, `Component_`) VALUES ('Old', 1, 'K', 'Ghost')"},
       "error: RemoveRegistry \"Old\", column Component_: \"Ghost\" names no Component row"},
      {"folder's directory",
       {"INSERT INTO `CreateFolder` (`Directory_`, `Component_`) VALUES ('NODIR', 'Documents')"},
       "error: CreateFolder \"NODIR/Documents\", column Directory_: \"NODIR\" names no Directory row"},
      {"folder's component",
       {"INSERT INTO `CreateFolder` (`Directory_`, `Component_`) VALUES ('INSTALLDIR', 'Ghost')"},
       "error: CreateFolder \"INSTALLDIR/Ghost\", column Component_: \"Ghost\" names no Component row"},
      {"removal's component",
       {"UPDATE `RemoveFile` SET `Component_` = 'Ghost' WHERE `FileKey` = 'ProgramGroup'"},
       "error: RemoveFile \"ProgramGroup\", column Component_: \"Ghost\" names no Component row"},
      {"removal's folder",
       {"UPDATE `RemoveFile` SET `DirProperty` = 'UNSET' WHERE `FileKey` = 'ProgramGroup'"},
       "error: RemoveFile \"ProgramGroup\", column DirProperty: \"UNSET\" names no Directory row and no property that "
       "a row sets"},
      {"self-registration's file",
       {"INSERT INTO `SelfReg` (`File_`) VALUES ('_0000099.___')"},
       "error: SelfReg \"_0000099.___\", column File_: \"_0000099.___\" names no File row"},
      {"font's file",
       {"INSERT INTO `Font` (`File_`) VALUES ('_0000098.___')"},
       "error: Font \"_0000098.___\", column File_: \"_0000098.___\" names no File row"},
      {"control's dialog",
       {"INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Text`) "
        "VALUES ('NoDlg', 'Image', 'Bitmap', 0, 0, 10, 10, 1, 'dlgbmp')"},
       "error: Control \"NoDlg/Image\", column Dialog_: \"NoDlg\" names no Dialog row"},
      {"event's dialog",
       {"INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`) VALUES ('NoDlg', 'Next', "
        "'EndDialog', 'Return', '1')"},
       "error: ControlEvent \"NoDlg/Next/EndDialog/Return/1\", column Dialog_: \"NoDlg\" names no Dialog row"},
      {"event's control",
       {"INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`) VALUES ('WelcomeDlg', "
        "'NoButton', 'EndDialog', 'Return', '1')"},
       "error: ControlEvent \"WelcomeDlg/NoButton/EndDialog/Return/1\", column Control_: \"NoButton\" names no control "
       "of the dialog"},
      {"new dialog",
       {"INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`) VALUES ('WelcomeDlg', "
        "'Next', 'NewDialog', 'NoSuchDlg', '1')"},
       "error: ControlEvent \"WelcomeDlg/Next/NewDialog/NoSuchDlg/1\", column Argument: \"NoSuchDlg\" names no Dialog "
       "row"},
      {"spawned dialog",
       {"INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`) VALUES ('WelcomeDlg', "
        "'Next', 'SpawnDialog', 'MissingDlg', '1')"},
       "error: ControlEvent \"WelcomeDlg/Next/SpawnDialog/MissingDlg/1\", column Argument: \"MissingDlg\" names no "
       "Dialog row"},
      {"action of an event",
       {"INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`) VALUES ('WelcomeDlg', "
        "'Next', 'DoAction', 'NoAction', '1')"},
       "error: ControlEvent \"WelcomeDlg/Next/DoAction/NoAction/1\", column Argument: \"NoAction\" names no "
       "CustomAction row"},
      {"custom action's binary",
       {"UPDATE `CustomAction` SET `Source` = 'nobinary' WHERE `Action` = 'firstrun.exe'"},
       "error: CustomAction \"firstrun.exe\", column Source: \"nobinary\" names no Binary row"},
      {"file key path",
       {"UPDATE `Component` SET `KeyPath` = '_0000077.___' WHERE `Component` = 'Documents'"},
       "error: Component \"Documents\", column KeyPath: \"_0000077.___\" names no File row"},
      {"another component's file",
       {"UPDATE `Component` SET `KeyPath` = '_0000001.___' WHERE `Component` = 'Documents'"},
       "error: Component \"Documents\", column KeyPath: \"_0000001.___\" names a File row of the component "
       "\"MainFiles\""},
      {"registry key path",
       {"UPDATE `Component` SET `KeyPath` = 'NoValue' WHERE `Component` = 'Settings'"},
       "error: Component \"Settings\", column KeyPath: \"NoValue\" names no Registry row (Attributes 4: the key path "
       "is a Registry row)"},
      {"sequence past the media",
       {"UPDATE `Media` SET `LastSequence` = 3 WHERE `DiskId` = 1"},
       "error: File \"FontsFolder\\notessans.ttf\" (_0000004.___), column Sequence: 4 lies above every Media row's "
       "LastSequence (3)"},
      {"file not in the cabinet",
       {"INSERT INTO `File` (`File`, `Component_`, `FileName`, `FileSize`, `Attributes`, `Sequence`) VALUES "
        "('_0000005.___', 'Documents', 'extra.txt', 1, 0, 5)"},
       "error: File \"Sample Notes 1.0\\docs\\extra.txt\" (_0000005.___): the file is missing from the cabinet "
       "#app.cab"},
      {"cabinet entry without its file",
       {"DELETE FROM `File` WHERE `File` = '_0000002.___'"},
       "warning: Media \"1\", column Cabinet: the cabinet's entry \"_0000002.___\" is named by no File row"},
      {"component no feature holds",
       {"DELETE FROM `FeatureComponents` WHERE `Component_` = 'Documents'"},
       "error: Component \"Documents\": no feature holds the component (no FeatureComponents row)"},
      {"feature without components",
       {"INSERT INTO `Feature` (`Feature`, `Feature_Parent`, `Level`, `Attributes`) VALUES ('Empty', 'SampleNotes', 1, "
        "0)"},
       "warning: Feature \"Empty\": the feature holds no component (no FeatureComponents row)"},
      {"directory loop",
       {"INSERT INTO `Directory` (`Directory`, `Directory_Parent`, `DefaultDir`) VALUES ('LOOPA', 'LOOPB', 'a')",
        "INSERT INTO `Directory` (`Directory`, `Directory_Parent`, `DefaultDir`) VALUES ('LOOPB', 'LOOPA', 'b')"},
       "error: Directory \"LOOPA\", column Directory_Parent: the chain of parents loops and never reaches TARGETDIR"},
      {"second root",
       {"INSERT INTO `Directory` (`Directory`, `DefaultDir`) VALUES ('OTHERROOT', 'Other')"},
       "warning: Directory \"OTHERROOT\", column Directory_Parent: the directory is a root other than TARGETDIR"},
      {"root that is its own parent",
       {"INSERT INTO `Directory` (`Directory`, `Directory_Parent`, `DefaultDir`) VALUES ('SELFROOT', 'SELFROOT', 'x')"},
       "warning: Directory \"SELFROOT\", column Directory_Parent: the directory is a root other than TARGETDIR",
       "",
       "error: Directory \"SELFROOT\", column Directory_Parent: the chain of parents loops and never reaches "
       "TARGETDIR"},
      {"key that is no identifier",
       {"INSERT INTO `Property` (`Property`, `Value`) VALUES ('My-Setting', '1')"},
       "warning: Property \"My-Setting\", column Property: \"My-Setting\" is no identifier (a letter or _, then "
       "letters, digits, _ and .)"},
      {"key longer than its column",
       {"INSERT INTO `Directory` (`Directory`, `Directory_Parent`, `DefaultDir`) VALUES ('" + longKey +
        "', 'TARGETDIR', 'long')"},
       "warning: Directory \"" + longKey +
           "\", column Directory: the value is 92 characters long, the column holds 72"},
      {"component code without braces",
       {"UPDATE `Component` SET `ComponentId` = 'EB159F2B-0E7B-4DFE-A50E-763B604E3F37' WHERE `Component` = "
        "'Documents'"},
       "error: Component \"Documents\", column ComponentId: \"EB159F2B-0E7B-4DFE-A50E-763B604E3F37\" is no GUID in the "
       "installer's form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"},
      {"two components of one code",
       {"UPDATE `Component` SET `ComponentId` = '{fe3f378a-9222-4af1-933a-35b2dd493665}' WHERE `Component` = "
        "'Documents'"},
       "error: Component \"Documents\", column ComponentId: \"{fe3f378a-9222-4af1-933a-35b2dd493665}\" is the "
       "ComponentId of Component \"MainFiles\" too"},
      {"product code in lower case",
       {"UPDATE `Property` SET `Value` = '{4e13f808-ce6d-4ff5-82f7-1da5797ad7d5}' WHERE `Property` = 'ProductCode'"},
       "warning: Property \"ProductCode\", column Value: \"{4e13f808-ce6d-4ff5-82f7-1da5797ad7d5}\" has lower-case "
       "letters"},
      {"product code missing",
       {"DELETE FROM `Property` WHERE `Property` = 'ProductCode'"},
       "error: Property \"ProductCode\", column Value: the package has no ProductCode"},
      {"package code no GUID",
       {},
       "error: SummaryInformation \"Revision Number\": \"12345\" is no GUID in the "
       "installer's form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}",
       "12345"},
      {"version the installer refuses",
       {"UPDATE `Property` SET `Value` = '1.x' WHERE `Property` = 'ProductVersion'"},
       "error: Property \"ProductVersion\", column Value: \"1.x\" is no version the installer accepts "
       "(major.minor.build): its fields are not all numbers"},
      {"version out of range",
       {"UPDATE `Property` SET `Value` = '256.0' WHERE `Property` = 'ProductVersion'"},
       "error: Property \"ProductVersion\", column Value: \"256.0\" is no version the installer accepts "
       "(major.minor.build): field 1 is above 255"},
      {"control chain",
       {"UPDATE `Control` SET `Control_Next` = 'Nothing' WHERE `Dialog_` = 'SetupTypeDlg' AND `Control` = 'SetupType'"},
       "error: Control \"SetupTypeDlg/SetupType\", column Control_Next: \"Nothing\" names no control of the dialog"},
      {"first control",
       {"UPDATE `Dialog` SET `Control_First` = 'Nothing' WHERE `Dialog` = 'WelcomeDlg'"},
       "error: Dialog \"WelcomeDlg\", column Control_First: \"Nothing\" names no control of the dialog"},
      {"default control",
       {"UPDATE `Dialog` SET `Control_Default` = 'Nothing' WHERE `Dialog` = 'WelcomeDlg'"},
       "error: Dialog \"WelcomeDlg\", column Control_Default: \"Nothing\" names no control of the dialog"},
      {"cancel control",
       {"UPDATE `Dialog` SET `Control_Cancel` = 'Nothing' WHERE `Dialog` = 'WelcomeDlg'"},
       "error: Dialog \"WelcomeDlg\", column Control_Cancel: \"Nothing\" names no control of the dialog"},
      // One row a statement: libmsi's DELETE of several rows removes the
      // wrong ones.
      {"option group without options",
       {"DELETE FROM `RadioButton` WHERE `Property` = 'SetupType' AND `Order` = 1",
        "DELETE FROM `RadioButton` WHERE `Property` = 'SetupType' AND `Order` = 2",
        "DELETE FROM `RadioButton` WHERE `Property` = 'SetupType' AND `Order` = 3"},
       "error: Control \"SetupTypeDlg/SetupType\", column Property: \"SetupType\" has no RadioButton rows"},
      {"option group's property unset",
       {"DELETE FROM `Property` WHERE `Property` = 'SetupType'"},
       "warning: Control \"SetupTypeDlg/SetupType\", column Property: \"SetupType\" is set by no row"},
      {"bitmap the Binary table lacks",
       {"DELETE FROM `Binary` WHERE `Name` = 'dlgbmp'"},
       "error: Control \"WelcomeDlg/Image\", column Text: \"dlgbmp\" names no Binary row"},
  };
  for (const BrokenCase& c : cases) {
    // Adds the case's label to each failure recorded in this pass, including those inside Broken,
    // which otherwise would not tell which row of the table they belong to.
    SCOPED_TRACE(c.what);
    ::Result<std::vector<Finding>> findings = CheckPackage(Broken(c.statements, c.packageCode));
    // Ends the whole test and not just this case, so the later cases do not run. The lines below
    // could not dereference a failed result.
    ASSERT_TRUE(findings) << findings.error();
    std::vector<std::string> lines = Lines(*findings);
    // The search returns end() when no line equals the expected one; the lines that were found are
    // printed for comparison.
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.expected), lines.end()) << testing::PrintToString(lines);
    // Most cases leave this empty, which means there is nothing to rule out.
    if (!c.absent.empty()) {
      EXPECT_EQ(std::find(lines.begin(), lines.end(), c.absent), lines.end()) << testing::PrintToString(lines);
    }
  }
}

// The command: findings one line each; errors fail, warnings only with
// --strict.
TEST_F(PackageCheck, CommandExitsByTheFindings) {
  // Runs the built program itself, so this test needs it in the build folder. It covers what the
  // calls to CheckPackage above cannot: the exit status, the stream used and the prefix of each
  // line.
  const std::string pack = BuildDir() + "/kalvenstoke-pack";
  scenario::Result good = RunProgram({pack, "--check-package", Good()});
  EXPECT_EQ(good.status, 0) << good.err;
  // Standard output stays empty. The findings are looked for in the error stream, and what that
  // holds for the good package is shown on failure but not asserted.
  EXPECT_EQ(good.out, "");

  // A directory without a parent besides TARGETDIR gives a warning, which makes it the right
  // damage for telling the two modes apart.
  std::string warned = Broken({"INSERT INTO `Directory` (`Directory`, `DefaultDir`) VALUES ('OTHERROOT', 'Other')"});
  // The command puts its own name and the package's path before the formatted finding. The closing
  // newline is part of the text searched for, so nothing may follow the message on its line.
  std::string warning = "kalvenstoke-pack: " + warned +
                        ": warning: Directory \"OTHERROOT\", column Directory_Parent: the directory is a root other "
                        "than TARGETDIR\n";
  // Without --strict the warning is still printed, but the status stays 0.
  scenario::Result lenient = RunProgram({pack, "--check-package", warned});
  EXPECT_EQ(lenient.status, 0);
  EXPECT_NE(lenient.err.find(warning), std::string::npos) << lenient.err;
  // The same package and the same line, still called a warning: --strict changes the exit status
  // to 1 and not the severity shown.
  scenario::Result strict = RunProgram({pack, "--strict", "--check-package", warned});
  EXPECT_EQ(strict.status, 1);
  EXPECT_NE(strict.err.find(warning), std::string::npos) << strict.err;

  // Replaces the file that `warned` names, as both calls return the same path. The two runs on the
  // warning package therefore have to come before this line.
  std::string broken = Broken({"DELETE FROM `Property` WHERE `Property` = 'ProductCode'"});
  scenario::Result failed = RunProgram({pack, "--check-package", broken});
  // An error gives status 1 without --strict.
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("kalvenstoke-pack: " + broken +
                            ": error: Property \"ProductCode\", column Value: the package has no ProductCode\n"),
            std::string::npos)
      << failed.err;

  // Nothing creates none.msi in this test's folder, so the check itself fails instead of returning
  // findings. The status is 1 as well, so a caller tells the two apart by the message.
  scenario::Result missing = RunProgram({pack, "--check-package", copies_ / "none.msi"});
  EXPECT_EQ(missing.status, 1);
  // Compared in full, so the message must be the sole output on the error stream. The "/" binds
  // tighter than "+", so the path is joined first and then placed between the two texts.
  EXPECT_EQ(missing.err, "kalvenstoke-pack: " + copies_ / "none.msi" + ": the package cannot be opened\n");
}

}  // namespace
