// The consistency rules against one small clean package (one folder, one
// component of two files, one feature, the template's interface), which
// no rule flags, and against copies of it each broken by SQL statements
// (run through msibuild) so that one rule flags one row. A damaged
// package, its columns missing, its numbers not numbers and its folders in
// a loop, must leave every rule standing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "base/file_copy.h"
#include "check/ice_rule.h"
#include "installer/msi_handle.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

// Builds one package from this document for the whole suite, then works on copies of it. Cases()
// pairs SQL statements with the table, key and column of the finding they must cause; Broken()
// applies them to a fresh copy, RunRules() loads the result and runs the whole list of rules, and
// the tests keep only the findings of the rule in question, since a change may trip others as
// well. The clean package must stay free of findings, or the counts of the broken copies would be
// off. The test of the damaged package makes its own database and needs none of this.
constexpr char kDocument[] = R"(<KALVENSTOKE>
  <HEADER>
    <NAME>Rule Probe</NAME>
    <VERSION>1.0</VERSION>
    <PRODUCTCODE>{6A1C0D2E-3B4F-4C5D-8E9F-0A1B2C3D4E5F}</PRODUCTCODE>
    <MANUFACTURER>Kalvenstoke Tests</MANUFACTURER>
    <UPGRADECODE>{7B2D1E3F-4C5A-4D6E-9F0A-1B2C3D4E5F60}</UPGRADECODE>
  </HEADER>
  <INSTALL>
    <DIRECTORY>
      <LOCALPATH>files</LOCALPATH>
      <NAME>Probe</NAME>
      <FILE><NAME>tool.exe</NAME><COMPONENT>Main</COMPONENT></FILE>
      <FILE><NAME>readme.txt</NAME><COMPONENT>Main</COMPONENT></FILE>
    </DIRECTORY>
    <COMPONENT>
      <NAME>Main</NAME>
      <DIRECTORY>files_Probe</DIRECTORY>
      <GUID>{8C3E2F40-5D6B-4E7F-A01B-2C3D4E5F6071}</GUID>
    </COMPONENT>
    <FEATURE><NAME>Probe</NAME><TITLE>Probe</TITLE><LEVEL>1</LEVEL></FEATURE>
    <FEATURECOMPONENT><FEATURE>Probe</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>
  </INSTALL>
</KALVENSTOKE>
)";

// Every rule's findings on the package at `path`.
std::vector<Finding> RunRules(const std::string& path) {
  // The handle is declared before the tables and stays open until the function returns, so it
  // outlives both the loading and the rules that read the tables.
  MsiHandle database;
  // Read-only, because the clean package is shared by the suite and a rule run must leave it as it
  // was. EXPECT is used here since an ASSERT returns without a value, which a function that
  // returns a vector can't do.
  EXPECT_EQ(MsiOpenDatabaseA(path.c_str(), MSIDBOPEN_READONLY, database.out()), ERROR_SUCCESS) << path;
  PackageTables tables;
  Status loaded = tables.Load(database.get());
  // A failed load is recorded as a test failure with its message, but the rules still run on
  // whatever the tables hold.
  EXPECT_TRUE(loaded) << loaded.error();
  std::vector<Finding> findings;
  // The rules share one vector and add to it, so the result holds the findings of all of them in
  // list order. Callers tell them apart by Finding::rule.
  for (const IceRule& rule : IceRules()) rule.check(tables, findings);
  return findings;
}

// Gives a finding as one readable line for failure messages. The ICE70 case, for example, starts
// with: ICE70 error Registry "Num" Value: and goes on with the rule's text. A finding with no row
// of its own shows an empty pair of quotes.
std::string Line(const Finding& finding) {
  return finding.rule + (finding.severity == Finding::Severity::Error ? " error " : " warning ") + finding.table +
         " \"" + finding.key + "\" " + finding.column + ": " + finding.text;
}

// Turning findings into strings lets googletest print them when a comparison fails, so the tests
// compare or print these lines and not the Finding objects.
std::vector<std::string> Lines(const std::vector<Finding>& findings) {
  std::vector<std::string> lines;
  for (const Finding& finding : findings) lines.push_back(Line(finding));
  return lines;
}

// Carries out the statements on the package through msibuild.
void RunStatements(const std::string& path, const std::vector<std::string>& statements) {
  // The argument list is the program, the package and then a -q before each statement, so two
  // statements give six arguments. They go to a single run in the order given, which matters: a
  // table has to be created before a row can be inserted into it.
  std::vector<std::string> argv = {"msibuild", path};
  for (const std::string& statement : statements) {
    argv.push_back("-q");
    argv.push_back(statement);
  }
  scenario::Result run = RunProgram(argv);
  // ASSERT is allowed because the function returns void, but it leaves only this function. The
  // caller goes on with the package as the failed run left it, and the test is already marked as
  // failed.
  ASSERT_EQ(run.status, 0) << run.err << testing::PrintToString(statements);
}

// Shares one built package among the tests through the static dir_, since building it means
// running another program. The copies are kept apart from it: googletest makes a new fixture
// object for each test, so copies_ starts as a fresh directory every time.
class IceRuleCheck : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    // The two files lie where the document looks for them: LOCALPATH "files", then the directory's
    // NAME "Probe", then the names of its FILE elements. A name changed here has to change in
    // kDocument too.
    WriteFile(*dir_ / "files/Probe/tool.exe", "tool");
    WriteFile(*dir_ / "files/Probe/readme.txt", "read me");
    // The empty file is there for its directory: staging has to exist before TMPDIR points the
    // pack program at it.
    WriteFile(*dir_ / "staging/.keep", "");
    WriteFile(*dir_ / "app.xml", kDocument);
    // The program runs inside the temporary directory, so the plain name app.xml is found and
    // app.msi, the path Clean() gives, lands beside it. In the TMPDIR setting the slash binds
    // tighter than the plus, so the path is put together first and the prefix is added to the
    // whole.
    scenario::Result run =
        RunProgramIn(dir_->path(), {BuildDir() + "/kalvenstoke-pack", "app.xml"}, {"TMPDIR=" + *dir_ / "staging"});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  // Lets go of the directory when the suite's last test is done, not during the destruction of
  // static objects at program exit.
  static void TearDownTestSuite() { dir_.reset(); }
  // The package every broken copy starts from. Tests may open it for reading but must not run
  // statements on it, as later tests would then see the change.
  static std::string Clean() { return *dir_ / "app.msi"; }

  // A copy of the clean package with the statements carried out.
  std::string Broken(const std::vector<std::string>& statements) {
    // Each call writes to the same name, so a path returned earlier in the same test now holds the
    // newer package. Callers therefore run the rules on one copy before they ask for the next.
    std::string path = copies_ / "broken.msi";
    // Copying the clean package anew drops the statements of the call before, so the faults of
    // different cases don't add up.
    EXPECT_TRUE(CopyFileReplacing(Clean(), path));
    RunStatements(path, statements);
    return path;
  }

  static std::unique_ptr<TempDir> dir_;
  // Belongs to the single test, unlike dir_, so copies broken by one test can't reach another.
  TempDir copies_;
};
std::unique_ptr<TempDir> IceRuleCheck::dir_;

// The statements that give a package a _Validation table when it has none,
// so that rows describing columns can be added.
const char kValidationTable[] =
    "CREATE TABLE `_Validation` (`Table` CHAR(32) NOT NULL, `Column` CHAR(32) NOT NULL, `Nullable` CHAR(4) NOT "
    "NULL, `MinValue` LONG, `MaxValue` LONG, `KeyTable` CHAR(255), `KeyColumn` SHORT, `Category` CHAR(32), `Set` "
    "CHAR(255), `Description` CHAR(255) PRIMARY KEY `Table`, `Column`)";
// A table of the test's own, which no schema describes.
const char kProbeTable[] = "CREATE TABLE `Probe` (`Probe` CHAR(72) NOT NULL, `Feature_` CHAR(72) PRIMARY KEY `Probe`)";
// The Extension table's primary key has two columns, so the finding names its row by both, as
// "prb/Main". Component_ and Feature_ are NOT NULL and have to be filled in by the case that
// inserts a row.
const char kExtensionTables[] =
    "CREATE TABLE `Extension` (`Extension` CHAR(255) NOT NULL, `Component_` CHAR(72) NOT NULL, `ProgId_` "
    "CHAR(255), `MIME_` CHAR(64), `Feature_` CHAR(38) NOT NULL PRIMARY KEY `Extension`, `Component_`)";
// ContentType alone is the key, so a type has one row and names one extension. In the ICE15 case
// extension prb names application/x-probe, but that type's row names "other"; CheckIce15 finds no
// row matching both type and extension, and reports the Extension row.
const char kMimeTable[] =
    "CREATE TABLE `MIME` (`ContentType` CHAR(64) NOT NULL, `Extension_` CHAR(255) NOT NULL, `CLSID` CHAR(38) "
    "PRIMARY KEY `ContentType`)";

// The target decides what kind of shortcut results. A feature's name, such as Probe, makes an
// advertised one, which the ICE19, ICE50 and ICE59 cases need; "[#_0000001.___]" points at a file
// and makes an ordinary one, as in ICE43 and ICE67.
std::string Shortcut(const std::string& key, const std::string& directory, const std::string& component,
                     const std::string& target, const std::string& icon = "") {
  // The installer's SQL knows no NULL: a null value is a column left out.
  return "INSERT INTO `Shortcut` (`Shortcut`, `Directory_`, `Name`, `Component_`, `Target`" +
         std::string(icon.empty() ? "" : ", `Icon_`") + ") VALUES ('" + key + "', '" + directory + "', 'Probe', '" +
         component + "', '" + target + "'" + (icon.empty() ? std::string() : ", '" + icon + "'") + ")";
}
// With no keyPath the column is left out and stays null, which for the installer means that the
// component's folder is its key path. The ICE18 case relies on this: its component Empty has
// neither a key path nor a CreateFolder row. With attributes 4 the key path names a Registry row
// instead of a File row, as in the ICE69 case, where Ref is the registry entry added next to it.
std::string Component(const std::string& key, const std::string& code, const std::string& directory, int attributes = 0,
                      const std::string& keyPath = "") {
  return "INSERT INTO `Component` (`Component`, `ComponentId`, `Directory_`, `Attributes`" +
         std::string(keyPath.empty() ? "" : ", `KeyPath`") + ") VALUES ('" + key + "', '" + code + "', '" + directory +
         "', " + std::to_string(attributes) + (keyPath.empty() ? std::string() : ", '" + keyPath + "'") + ")";
}
// The name goes into DefaultDir as it stands, so a case can use the column's special forms: "."
// for the parent's own folder, "OTHER|Other" for a short and a long name, "t:s" for a target and a
// source name. The parent must be the key of a Directory row; TARGETDIR is the root the cases hang
// new standard folders on.
std::string Directory(const std::string& key, const std::string& parent, const std::string& name) {
  return "INSERT INTO `Directory` (`Directory`, `Directory_Parent`, `DefaultDir`) VALUES ('" + key + "', '" + parent +
         "', '" + name + "')";
}
// The root is written without quotes because it is a number: 0 is HKEY_CLASSES_ROOT, 1 the current
// user and 2 the local machine. The choice matters beyond the registry rules, as a row under 1 is
// per-user data and is what makes the ICE57 case mix the two kinds. The entry's own name is fixed
// to "Value", since no case depends on it.
std::string Registry(const std::string& key, int root, const std::string& path, const std::string& value,
                     const std::string& component) {
  return "INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Value`, `Component_`) VALUES ('" + key + "', " +
         std::to_string(root) + ", '" + path + "', 'Value', '" + value + "', '" + component + "')";
}
// Puts a component into Probe, the one feature of the document. The cases that add a component row
// add this link as well, except the one for ICE21, whose fault is precisely that the link is
// absent.
std::string Link(const std::string& component) {
  return "INSERT INTO `FeatureComponents` (`Feature_`, `Component_`) VALUES ('Probe', '" + component + "')";
}
// Codes for added components. They differ from the document's code only at the end, 6072 and 6073
// against 6071, so a new component doesn't collide with Main under ICE08. The ICE08 case uses
// Main's code on purpose, in lower case.
const std::string kCode2 = "{8C3E2F40-5D6B-4E7F-A01B-2C3D4E5F6072}";
const std::string kCode3 = "{8C3E2F40-5D6B-4E7F-A01B-2C3D4E5F6073}";

// One way to break the clean package and the place where its rule must point. Key columns are
// joined with slashes and a null one leaves a gap: the Upgrade row of the ICE61 case ends in
// "/1.0///2" because two columns between 1.0 and 2 are empty. An empty key means the finding
// belongs to no single row, as when ICE20 finds a dialog's row gone, and an empty column means it
// concerns the row as a whole. The message text isn't compared.
struct BrokenCase {
  std::string rule;
  std::vector<std::string> statements;
  // The one finding of the rule.
  std::string table, key, column;
};

// hasValidation says whether the clean package already has a _Validation table. Creating it a
// second time would make the msibuild run fail, so the statement is added only when the table is
// absent.
std::vector<BrokenCase> Cases(bool hasValidation) {
  std::vector<std::string> validation;
  if (!hasValidation) validation.push_back(kValidationTable);
  // The Probe table is needed either way: both cases that use the prefix describe a column of it.
  validation.push_back(kProbeTable);
  // Builds the statements of a case that describes a column in _Validation. The ICE06 row
  // describes Probe's column Missing, which kProbeTable doesn't create. The ICE32 row calls
  // Feature_ a reference to column 1 of Feature, but Probe declares it with 72 characters while
  // the installer's schema gives a feature's key 38.
  auto withValidation = [&](const std::string& columns, const std::string& row) {
    // A copy, so that the row added below stays out of the shared prefix and the two cases don't
    // see each other's row.
    std::vector<std::string> statements = validation;
    statements.push_back("INSERT INTO `_Validation` (" + columns + ") VALUES " + row);
    return statements;
  };
  std::vector<std::string> manyLinks;
  // Part0 to Part817 together with the document's Main make 819 links to the feature. That is
  // above the 817 that ICE47 allows for older installers and below its general limit of 1600. The
  // parts have no Component rows, which doesn't matter here as only ICE47's findings are looked
  // at.
  for (int i = 0; i < 818; ++i) manyLinks.push_back(Link("Part" + std::to_string(i)));
  // Keys such as FILES_PROBE, INSTALLDIR and _0000001.___ are those the built package gives its
  // rows, and the sequence numbers rely on where its standard actions stand: 4000 must already be
  // taken for ICE82, and 990 must come before CostFinalize for ICE12. For ICE65,
  // ";[FILES_PROBE];[~]" ends in the null, so the semicolon before it is the separator; the rest,
  // ";[FILES_PROBE]", begins with it too and is an error. For ICE70, "#12a" leaves "12a" after the
  // sign, and the letter isn't a digit. ICE80 has three cases, one for each kind of row it flags
  // here.
  return {
      {"ICE06", withValidation("`Table`, `Column`, `Nullable`, `Category`", "('Probe', 'Missing', 'Y', 'Text')"),
       "Probe", "", "Missing"},
      {"ICE07", {"INSERT INTO `Font` (`File_`) VALUES ('_0000001.___')"}, "Font", "_0000001.___", "File_"},
      // Codes compare without case.
      {"ICE08",
       {Component("Second", "{8c3e2f40-5d6b-4e7f-a01b-2c3d4e5f6071}", "FILES_PROBE", 0, "_0000002.___"),
        Link("Second")},
       "Component",
       "Second",
       "ComponentId"},
      {"ICE09",
       {Directory("SystemFolder", "TARGETDIR", "."), "UPDATE `Component` SET `Directory_` = 'SystemFolder'"},
       "Component",
       "Main",
       "Attributes"},
      {"ICE12",
       {"INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('SetProbe', 35, 'FILES_PROBE', "
        "'[ProgramFilesFolder]Probe')",
        "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('SetProbe', 990)"},
       "InstallExecuteSequence",
       "SetProbe",
       "Sequence"},
      {"ICE15",
       {kExtensionTables, kMimeTable,
        "INSERT INTO `Extension` (`Extension`, `Component_`, `MIME_`, `Feature_`) VALUES ('prb', 'Main', "
        "'application/x-probe', 'Probe')",
        "INSERT INTO `MIME` (`ContentType`, `Extension_`) VALUES ('application/x-probe', 'other')"},
       "Extension",
       "prb/Main",
       "MIME_"},
      // The picture is named through a property.
      {"ICE17",
       {"INSERT INTO `Property` (`Property`, `Value`) VALUES ('ProbeBitmap', 'nopicture')",
        "UPDATE `Control` SET `Text` = '[ProbeBitmap]' WHERE `Dialog_` = 'WelcomeDlg' AND `Control` = 'Image'"},
       "Control",
       "WelcomeDlg/Image",
       "Text"},
      {"ICE18", {Component("Empty", kCode2, "FILES_PROBE"), Link("Empty")}, "Component", "Empty", "KeyPath"},
      {"ICE19",
       {Registry("ProbeKey", 1, "Software\\Probe", "1", "Main"),
        "UPDATE `Component` SET `Attributes` = 4, `KeyPath` = 'ProbeKey'",
        Shortcut("Adv", "FILES_PROBE", "Main", "Probe")},
       "Shortcut",
       "Adv",
       "Component_"},
      {"ICE20", {"DELETE FROM `InstallUISequence` WHERE `Action` = 'UserExit'"}, "InstallUISequence", "", "Sequence"},
      {"ICE21", {Component("Loose", kCode2, "FILES_PROBE")}, "Component", "Loose", ""},
      {"ICE24",
       {"UPDATE `Property` SET `Value` = '{6a1c0d2e-3b4f-4c5d-8e9f-0a1b2c3d4e5f}' WHERE `Property` = 'ProductCode'"},
       "Property",
       "ProductCode",
       "Value"},
      {"ICE27",
       {"UPDATE `InstallExecuteSequence` SET `Sequence` = 1450 WHERE `Action` = 'InstallFiles'"},
       "InstallExecuteSequence",
       "InstallFiles",
       "Sequence"},
      // Two folder keys for one folder, and names that differ in case.
      {"ICE30",
       {Directory("ALSO_PROBE", "INSTALLDIR", "."), Component("Twin", kCode2, "ALSO_PROBE", 0, "_0000003.___"),
        Link("Twin"),
        "INSERT INTO `File` (`File`, `Component_`, `FileName`, `FileSize`, `Attributes`, `Sequence`) VALUES "
        "('_0000003.___', 'Twin', 'TOOL.EXE', 4, 0, 3)"},
       "File",
       "_0000003.___",
       "FileName"},
      {"ICE31",
       {"UPDATE `Control` SET `Text` = '{\\NoSuchStyle}Welcome' WHERE `Dialog_` = 'ErrorDlg' AND `Control` = "
        "'ErrorText'"},
       "Control",
       "ErrorDlg/ErrorText",
       "Text"},
      {"ICE32",
       withValidation("`Table`, `Column`, `Nullable`, `KeyTable`, `KeyColumn`, `Category`",
                      "('Probe', 'Feature_', 'Y', 'Feature', 1, 'Identifier')"),
       "Probe", "", "Feature_"},
      {"ICE33",
       {Registry("Cls", 0, "CLSID\\{0B1C2D3E-4F50-4617-8293-A4B5C6D7E8F9}\\InprocServer32", "x.dll", "Main")},
       "Registry",
       "Cls",
       "Key"},
      {"ICE34",
       {"DELETE FROM `Property` WHERE `Property` = 'SetupType'"},
       "Control",
       "SetupTypeDlg/SetupType",
       "Property"},
      {"ICE35", {"UPDATE `Component` SET `Attributes` = 1"}, "Component", "Main", "Attributes"},
      {"ICE38",
       {Directory("AppDataFolder", "TARGETDIR", "."), Directory("PROBEDATA", "AppDataFolder", "Probe"),
        "INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `DirProperty`, `InstallMode`) VALUES ('Data', 'Main', "
        "'PROBEDATA', 2)",
        "UPDATE `Component` SET `Directory_` = 'PROBEDATA'"},
       "Component",
       "Main",
       "KeyPath"},
      {"ICE40",
       {"INSERT INTO `Property` (`Property`, `Value`) VALUES ('REINSTALLMODE', 'amus')"},
       "Property",
       "REINSTALLMODE",
       ""},
      {"ICE43", {Shortcut("Desk", "DesktopFolder", "Main", "[#_0000001.___]")}, "Component", "Main", "KeyPath"},
      {"ICE44",
       {"INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) VALUES "
        "('ErrorDlg', 'O', 'NewDialog', 'NoSuchDlg', '1', 9)"},
       "ControlEvent",
       "ErrorDlg/O/NewDialog/NoSuchDlg/1",
       "Argument"},
      {"ICE45",
       {"UPDATE `File` SET `Attributes` = 128 WHERE `File` = '_0000001.___'"},
       "File",
       "_0000001.___",
       "Attributes"},
      {"ICE46",
       {"UPDATE `Component` SET `Condition` = 'VersionNt >= 600 AND \"VersionNt\" <> Version9X'"},
       "Component",
       "Main",
       "Condition"},
      {"ICE47", manyLinks, "Feature", "Probe", ""},
      {"ICE48", {Directory("HARD", "TARGETDIR", "C:\\Probe")}, "Directory", "HARD", "DefaultDir"},
      {"ICE50", {Shortcut("Adv", "FILES_PROBE", "Main", "Probe")}, "Shortcut", "Adv", "Icon_"},
      {"ICE52",
       {"INSERT INTO `AppSearch` (`Property`, `Signature_`) VALUES ('probeFound', 'ProbeSig')"},
       "AppSearch",
       "probeFound/ProbeSig",
       "Property"},
      {"ICE57", {Registry("UserValue", 1, "Software\\Probe", "1", "Main")}, "Component", "Main", "KeyPath"},
      {"ICE59",
       {"INSERT INTO `Feature` (`Feature`, `Feature_Parent`, `Title`, `Display`, `Level`, `Attributes`) VALUES "
        "('Other', 'Probe', 'Other', 0, 1, 0)",
        Shortcut("Adv", "FILES_PROBE", "Main", "Other")},
       "Shortcut",
       "Adv",
       "Target"},
      {"ICE61",
       {"UPDATE `Upgrade` SET `ActionProperty` = 'UNSECURED' WHERE `ActionProperty` = 'NEWERVERSIONFOUND'"},
       "Upgrade",
       "{7B2D1E3F-4C5A-4D6E-9F0A-1B2C3D4E5F60}/1.0///2",
       "ActionProperty"},
      {"ICE63",
       {"UPDATE `InstallExecuteSequence` SET `Sequence` = 1300 WHERE `Action` = 'RemoveExistingProducts'"},
       "InstallExecuteSequence",
       "RemoveExistingProducts",
       "Sequence"},
      {"ICE64",
       {Directory("AppDataFolder", "TARGETDIR", "."), Directory("PROBEDATA", "AppDataFolder", "Probe")},
       "Directory",
       "PROBEDATA",
       ""},
      {"ICE65",
       {"INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES ('ProbePath', '=-PATH', "
        "';[FILES_PROBE];[~]', 'Main')"},
       "Environment",
       "ProbePath",
       "Value"},
      {"ICE67",
       {Component("Links", kCode2, "FILES_PROBE"), Link("Links"),
        "INSERT INTO `CreateFolder` (`Directory_`, `Component_`) VALUES ('FILES_PROBE', 'Links')",
        Shortcut("Tool", "FILES_PROBE", "Links", "[#_0000001.___]")},
       "Shortcut",
       "Tool",
       "Target"},
      {"ICE68",
       {"INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('Bad', 1027, 'x', 'y')"},
       "CustomAction",
       "Bad",
       "Type"},
      {"ICE69",
       {Component("Values", kCode2, "FILES_PROBE", 4, "Ref"), Link("Values"),
        Registry("Ref", 2, "Software\\Probe", "[#_0000001.___]", "Values")},
       "Registry",
       "Ref",
       "Value"},
      {"ICE70", {Registry("Num", 2, "Software\\Probe", "#12a", "Main")}, "Registry", "Num", "Value"},
      {"ICE71",
       {"DELETE FROM `Media`",
        "INSERT INTO `Media` (`DiskId`, `LastSequence`, `Cabinet`) VALUES (2, 9999, '#app.cab')"},
       "Media",
       "",
       "DiskId"},
      {"ICE80",
       {Directory("ProgramFiles64Folder", "TARGETDIR", "."),
        "UPDATE `Directory` SET `Directory_Parent` = 'ProgramFiles64Folder' WHERE `Directory` = 'INSTALLDIR'"},
       "Component",
       "Main",
       "Directory_"},
      // The package is for 32-bit Intel, in English.
      {"ICE80",
       {"INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('Script64', 4102, 'x', 'y')"},
       "CustomAction",
       "Script64",
       "Type"},
      {"ICE80",
       {"UPDATE `Property` SET `Value` = '1031' WHERE `Property` = 'ProductLanguage'"},
       "Property",
       "ProductLanguage",
       "Value"},
      {"ICE82",
       {"UPDATE `InstallExecuteSequence` SET `Sequence` = 4000 WHERE `Action` = 'CreateShortcuts'"},
       "InstallExecuteSequence",
       "CreateShortcuts",
       "Sequence"},
      {"ICE90",
       {Directory("PROBEMENU", "ProgramMenuFolder", "Probe"),
        "INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `DirProperty`, `InstallMode`) VALUES ('Menu', 'Main', "
        "'PROBEMENU', 2)",
        Shortcut("Menu", "PROBEMENU", "Main", "Probe")},
       "Shortcut",
       "Menu",
       "Directory_"},
      {"ICE91",
       {Directory("PersonalFolder", "TARGETDIR", "."), Component("Docs", kCode3, "PersonalFolder", 0, "_0000003.___"),
        Link("Docs"),
        "INSERT INTO `File` (`File`, `Component_`, `FileName`, `FileSize`, `Attributes`, `Sequence`) VALUES "
        "('_0000003.___', 'Docs', 'notes.txt', 4, 0, 3)"},
       "File",
       "_0000003.___",
       "Component_"},
      {"ICE99", {Directory("Privileged", "INSTALLDIR", "PRIV")}, "Directory", "Privileged", "Directory"},
  };
}

}  // namespace

// Comparing the lines with an empty list, and not just their number, makes a failure show each
// unexpected finding in full.
TEST_F(IceRuleCheck, TheCleanPackageGivesNoFinding) { EXPECT_EQ(Lines(RunRules(Clean())), std::vector<std::string>{}); }

// Takes the cases one after another, each from a fresh copy, and checks that its rule gives
// exactly one finding and at the right place. It then goes through the list the other way round,
// so a rule added without a case fails here.
TEST_F(IceRuleCheck, EachBrokenPackageGivesItsRulesOneFinding) {
  bool hasValidation = false;
  {
    // The inner block ends the handle's life before Broken() starts to copy the same package.
    MsiHandle database;
    ASSERT_EQ(MsiOpenDatabaseA(Clean().c_str(), MSIDBOPEN_READONLY, database.out()), ERROR_SUCCESS);
    PackageTables tables;
    Status loaded = tables.Load(database.get());
    ASSERT_TRUE(loaded) << loaded.error();
    // Asks whether the table exists and not whether it has rows, since an empty table would also
    // make a second CREATE TABLE fail.
    hasValidation = tables["_Validation"].present;
  }
  // A set, because a rule may have several cases, as ICE80 does; it only has to be known that the
  // rule came up.
  std::set<std::string> covered;
  for (const BrokenCase& broken : Cases(hasValidation)) {
    // Adds the rule's number to each failure message of this round, as the expectations below are
    // the same for all cases.
    SCOPED_TRACE(broken.rule);
    covered.insert(broken.rule);
    std::vector<Finding> findings = RunRules(Broken(broken.statements));
    std::vector<Finding> ofRule;
    // Other rules may rightly speak up as well: the shortcut without an icon that ICE50 is tested
    // with also stands in the ICE19 case. Only the findings of the case's own rule count.
    std::copy_if(findings.begin(), findings.end(), std::back_inserter(ofRule),
                 [&](const Finding& finding) { return finding.rule == broken.rule; });
    EXPECT_EQ(ofRule.size(), 1u) << testing::PrintToString(Lines(ofRule));
    // The expectation above records the failure but doesn't stop, so this keeps ofRule[0] from
    // being read in an empty vector and goes on to the next case.
    if (ofRule.size() != 1) continue;
    EXPECT_EQ(ofRule[0].table, broken.table) << Line(ofRule[0]);
    EXPECT_EQ(ofRule[0].key, broken.key) << Line(ofRule[0]);
    EXPECT_EQ(ofRule[0].column, broken.column) << Line(ofRule[0]);
    // The list gives each rule its most severe finding's severity.
    auto rule =
        std::find_if(IceRules().begin(), IceRules().end(), [&](const IceRule& r) { return r.id == broken.rule; });
    // ASSERT, as the iterator is dereferenced next and the end has no rule behind it. It fails
    // when a case names a number that isn't in the list.
    ASSERT_NE(rule, IceRules().end());
    // Only an error proves anything about the listed severity: a rule listed as Warning must not
    // give one. A warning is no contradiction, since a rule listed as Error can give both, like
    // CheckIce65 for an alphanumeric separator.
    if (ofRule[0].severity == Finding::Severity::Error) {
      EXPECT_EQ(rule->severity, Finding::Severity::Error);
    }
  }
  // Every rule of the list has its broken package here.
  for (const IceRule& rule : IceRules())
    if (rule.id != "ICE03") {
      // The set holds std::string and its default ordering takes no string_view in count(), hence
      // the conversion.
      EXPECT_TRUE(covered.count(std::string(rule.id))) << rule.id;
    }
}

// A package no builder makes: its tables lack columns, its numbers are
// texts, its folders' parents loop, its formatted texts stop half-way.
// Every rule must end and answer without reading past a row.
TEST(IceRulesOnDamage, EveryRuleEndsOnADamagedPackage) {
  TempDir dir;
  // Nothing has been written under this name yet; the msibuild run below creates the package from
  // its statements alone, without the pack program.
  const std::string path = dir / "damaged.msi";
  // Each row aims at a way to go wrong. Folders A and B are each other's parent and SELF is its
  // own, so a walk to the root has to notice the loop. "many" is no number, and a row of 23 nines
  // doesn't fit 64 bits. In CheckIce65, "[~]" is no longer than the null and is skipped, while
  // "[~];" leaves an empty rest, whose first character must not be read. In CheckIce33 the keys
  // "." and "CLSID\" are as long as the prefix they match and so aren't flagged.
  RunStatements(
      path,
      {"CREATE TABLE `Directory` (`Directory` CHAR(72) NOT NULL, `Directory_Parent` CHAR(72) PRIMARY KEY "
       "`Directory`)",
       "INSERT INTO `Directory` (`Directory`, `Directory_Parent`) VALUES ('A', 'B')",
       "INSERT INTO `Directory` (`Directory`, `Directory_Parent`) VALUES ('B', 'A')",
       "INSERT INTO `Directory` (`Directory`, `Directory_Parent`) VALUES ('SELF', 'SELF')",
       "INSERT INTO `Directory` (`Directory`, `Directory_Parent`) VALUES ('AppDataFolder', 'A')",
       "CREATE TABLE `Component` (`Component` CHAR(72) NOT NULL, `Directory_` CHAR(72), `Attributes` CHAR(16), "
       "`KeyPath` CHAR(72) PRIMARY KEY `Component`)",
       "INSERT INTO `Component` (`Component`, `Directory_`, `Attributes`, `KeyPath`) VALUES ('C', 'A', 'many', 'F')",
       "INSERT INTO `Component` (`Component`, `Directory_`, `Attributes`) VALUES ('D', 'SELF', "
       "'99999999999999999999999')",
       "CREATE TABLE `File` (`File` CHAR(72) NOT NULL, `Component_` CHAR(72), `Sequence` CHAR(8) PRIMARY KEY `File`)",
       "INSERT INTO `File` (`File`, `Component_`, `Sequence`) VALUES ('F', 'C', 'first')",
       "INSERT INTO `File` (`File`, `Component_`) VALUES ('G', 'D')",
       "CREATE TABLE `Shortcut` (`Shortcut` CHAR(72) NOT NULL, `Directory_` CHAR(72), `Target` CHAR(72) PRIMARY KEY "
       "`Shortcut`)",
       "INSERT INTO `Shortcut` (`Shortcut`, `Directory_`, `Target`) VALUES ('S', 'AppDataFolder', '[#')",
       "INSERT INTO `Shortcut` (`Shortcut`, `Directory_`, `Target`) VALUES ('T', 'B', '[$]')",
       "CREATE TABLE `Registry` (`Registry` CHAR(72) NOT NULL, `Root` CHAR(8), `Key` CHAR(72), `Value` CHAR(72), "
       "`Component_` CHAR(72) PRIMARY KEY `Registry`)",
       "INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Value`, `Component_`) VALUES ('R', 'top', '.', '#', 'C')",
       "INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Value`) VALUES ('Q', '0', 'CLSID\\', '#x')",
       "INSERT INTO `Registry` (`Registry`, `Value`, `Component_`) VALUES ('P', '[#F', 'D')",
       "CREATE TABLE `InstallExecuteSequence` (`Action` CHAR(72) NOT NULL, `Sequence` CHAR(8) PRIMARY KEY `Action`)",
       "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveExistingProducts', 'soon')",
       "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('InstallFiles', '5')",
       "CREATE TABLE `InstallUISequence` (`Action` CHAR(72) NOT NULL PRIMARY KEY `Action`)",
       "INSERT INTO `InstallUISequence` (`Action`) VALUES ('InstallFiles')",
       "CREATE TABLE `CustomAction` (`Action` CHAR(72) NOT NULL, `Type` CHAR(32), `Source` CHAR(72) PRIMARY KEY "
       "`Action`)",
       "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`) VALUES ('X', '35', 'A')",
       "INSERT INTO `CustomAction` (`Action`, `Type`) VALUES ('Y', '-9223372036854775808')",
       "CREATE TABLE `Dialog` (`Dialog` CHAR(72) NOT NULL PRIMARY KEY `Dialog`)",
       "INSERT INTO `Dialog` (`Dialog`) VALUES ('Only')",
       "CREATE TABLE `Control` (`Dialog_` CHAR(72) NOT NULL, `Control` CHAR(72) NOT NULL, `Type` CHAR(32), `Text` "
       "CHAR(72), `Property` CHAR(72) PRIMARY KEY `Dialog_`, `Control`)",
       "INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `Text`) VALUES ('Only', 'A', 'Bitmap', '[')",
       "INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `Text`) VALUES ('Only', 'B', 'Text', '{\\')",
       "INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `Text`) VALUES ('Only', 'C', 'Icon', '[]')",
       "INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `Property`) VALUES ('Only', 'D', 'RadioButtonGroup', "
       "'P')",
       "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Value` CHAR(72) PRIMARY KEY `Environment`)",
       "INSERT INTO `Environment` (`Environment`, `Value`) VALUES ('E', '[~]')",
       "INSERT INTO `Environment` (`Environment`, `Value`) VALUES ('F', '[~];')",
       "INSERT INTO `Environment` (`Environment`, `Value`) VALUES ('G', ';[~]')",
       "CREATE TABLE `_Validation` (`Table` CHAR(32) NOT NULL, `Column` CHAR(32) NOT NULL, `KeyTable` CHAR(72), "
       "`KeyColumn` CHAR(8) PRIMARY KEY `Table`, `Column`)",
       "INSERT INTO `_Validation` (`Table`, `Column`, `KeyTable`, `KeyColumn`) VALUES ('Component', 'Directory_', "
       "';;Directory;', '9')",
       "INSERT INTO `_Validation` (`Table`, `Column`, `KeyTable`, `KeyColumn`) VALUES ('Component', 'KeyPath', "
       "'File', '-1')",
       "CREATE TABLE `Upgrade` (`UpgradeCode` CHAR(38) NOT NULL, `VersionMin` CHAR(20), `VersionMax` CHAR(20), "
       "`Attributes` CHAR(8) PRIMARY KEY `UpgradeCode`)",
       "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMin`, `VersionMax`, `Attributes`) VALUES ('U', '1..2', "
       "'99999999999999999999', 'x')",
       "CREATE TABLE `Property` (`Property` CHAR(72) NOT NULL, `Value` CHAR(72) PRIMARY KEY `Property`)",
       "INSERT INTO `Property` (`Property`, `Value`) VALUES ('ProductVersion', '1.2.3.4.5')",
       "INSERT INTO `Property` (`Property`, `Value`) VALUES ('ProductLanguage', '99999999999999999999')",
       "INSERT INTO `Property` (`Property`, `Value`) VALUES ('UpgradeCode', 'U')",
       "INSERT INTO `Property` (`Property`) VALUES ('ALLUSERS')",
       "CREATE TABLE `Media` (`DiskId` CHAR(8) NOT NULL PRIMARY KEY `DiskId`)",
       "INSERT INTO `Media` (`DiskId`) VALUES ('one')",
       "CREATE TABLE `FeatureComponents` (`Component_` CHAR(72) NOT NULL PRIMARY KEY `Component_`)",
       "INSERT INTO `FeatureComponents` (`Component_`) VALUES ('C')"});
  // Coming back from this call is the main thing tested: a rule caught in the folder loop would
  // hang here, and one reading past a row could crash.
  std::vector<Finding> findings = RunRules(path);
  // The damage the tables show is still reported: among others, the
  // product's version.
  EXPECT_TRUE(std::any_of(findings.begin(), findings.end(), [](const Finding& finding) {
    // ProductVersion is "1.2.3.4.5", with more fields than a version may have. One known finding
    // is looked for, not an exact list, as the damage sets off many rules and their number isn't
    // the point.
    return finding.rule == "ICE24" && finding.key == "ProductVersion";
  })) << testing::PrintToString(Lines(findings));
}

// Rows that look like a rule's fault and are not: each must leave its rule
// silent.
TEST_F(IceRuleCheck, RowsTheRulesMustNotFlag) {
  // Several rows for one rule share a package because all of them must stay silent. In CheckIce70,
  // "##5" and "#%%TEMP%" are passed over as texts, "#[PROBECOUNT]" because of its bracket,
  // "#x0aFF" is all hexadecimal digits after the x, and "#-5" loses its sign before the digits are
  // tested. In CheckIce65, "[~];[FILES_PROBE]" has the separator ";" and the rest "[FILES_PROBE]",
  // which neither begins nor ends with it. Type 3078 in the ICE68 case is 6, a script from the
  // Binary table, plus 1024 for deferred and 2048 for running without impersonation.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      // A target and a source name ("target:source") are no drive.
      {"ICE48", {Directory("TWO", "INSTALLDIR", "t:s")}},
      // A text, an expandable text, bytes and a negative number.
      {"ICE70",
       {Registry("Text", 2, "Software\\Probe", "##5", "Main"),
        Registry("Expand", 2, "Software\\Probe", "#%%TEMP%", "Main"),
        Registry("Bytes", 2, "Software\\Probe", "#x0aFF", "Main"),
        Registry("Minus", 2, "Software\\Probe", "#-5", "Main"),
        Registry("Later", 2, "Software\\Probe", "#[PROBECOUNT]", "Main")}},
      // Appended and prepended values with their separators in place.
      {"ICE65",
       {"INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES ('Append', '=-PATH', "
        "'[~];[FILES_PROBE]', 'Main')",
        "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES ('Prepend', '=-PATH', "
        "'[FILES_PROBE];[~]', 'Main')"}},
      // Quoted text, the states of components and features, and words.
      {"ICE46",
       {"UPDATE `Component` SET `Condition` = 'ProductName = \"productname\" AND ($Main = 3 OR &Probe = 3) AND not "
        "Installed'"}},
      // A property that is not a folder's may be set after the costs.
      {"ICE12",
       {"INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('SetLate', 51, 'PROBELATE', 'x')",
        "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('SetLate', 1100)"}},
      // Older products removed after the install is done.
      {"ICE63", {"UPDATE `InstallExecuteSequence` SET `Sequence` = 6700 WHERE `Action` = 'RemoveExistingProducts'"}},
      // The same file name in two folders.
      {"ICE30",
       {Directory("OTHER", "INSTALLDIR", "OTHER|Other"), Component("Twin", kCode2, "OTHER", 0, "_0000003.___"),
        Link("Twin"),
        "INSERT INTO `File` (`File`, `Component_`, `FileName`, `FileSize`, `Attributes`, `Sequence`) VALUES "
        "('_0000003.___', 'Twin', 'tool.exe', 4, 0, 3)"}},
      // A file that lies outside the cabinet may run from source.
      {"ICE35", {"UPDATE `Component` SET `Attributes` = 2", "UPDATE `File` SET `Attributes` = 8192"}},
      // In a per-user package the component is the user's own, and its
      // registry key path under HKCU meets the rule.
      {"ICE38",
       {Directory("AppDataFolder", "TARGETDIR", "."), Directory("PROBEDATA", "AppDataFolder", "Probe"),
        Registry("ProbeKey", 1, "Software\\Probe", "1", "Main"),
        "UPDATE `Component` SET `Directory_` = 'PROBEDATA', `Attributes` = 4, `KeyPath` = 'ProbeKey'"}},
      // A shortcut whose target is its own component's file.
      {"ICE67", {Shortcut("Tool", "FILES_PROBE", "Main", "[#_0000001.___]")}},
      // The custom action types the installer runs, deferred and elevated.
      {"ICE68",
       {"INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('Deferred', 3078, 'x', 'y')"}},
  };
  for (const auto& [rule, statements] : cases) {
    SCOPED_TRACE(rule);
    // The rules run on this copy before the next round overwrites it.
    std::vector<Finding> findings = RunRules(Broken(statements));
    std::vector<std::string> ofRule;
    for (const Finding& finding : findings)
      if (finding.rule == rule) ofRule.push_back(Line(finding));
    // Only the named rule has to be silent; what other rules say about the added rows is left out
    // of the comparison. A failure prints the lines that shouldn't be there.
    EXPECT_EQ(ofRule, std::vector<std::string>{});
  }
}
