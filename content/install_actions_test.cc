// Actions at install and removal read back from the package: the
// CustomAction rows' types, sources and arguments, their places and
// conditions in the execute sequence, the stored program's Binary row, and
// the mistakes refused.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/builder_fixture.h"

using namespace scenario;

namespace {

// A package whose File table holds one installed program, setup.exe of the component Program. The
// row and the key table must agree on the file key: the table leads from the name to the key, and
// the row from the key to the component that the conditions test as $Program.
struct ActionPackage {
  explicit ActionPackage(const std::string& actions) : package(Document(actions)) {
    package.InsertRows("File", {{"_0000001.___", "Program", "SETUP.EXE|setup.exe", "10", "", "", "0", "1"}});
  }
  // Keyed by the lower-case name; the first test also looks it up as SETUP.EXE.
  FileKeyTable fileKeys = {{"setup.exe", "_0000001.___"}};
  BuilderFixture package;
};

// The sequence also holds the installer's own actions, so only names that start with "My" are
// kept; an action added to these tests needs that prefix to be seen. Sorting goes by number, since
// as text 800 would come after 1601.
std::vector<Row> OwnSequenceRows(BuilderFixture& package) {
  std::vector<Row> rows;
  for (Row& row : package.Table("InstallExecuteSequence"))
    if (row[0].rfind("My", 0) == 0) rows.push_back(row);
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return std::stoi(a[2]) < std::stoi(b[2]); });
  return rows;
}

// Five actions, with install and uninstall mixed, check that each moment counts its own places and
// that each option adds its own part to the type.
TEST(AddInstallActions, TypesSourcesAndPlacesInTheSequence) {
  TempDir tools;
  WriteFile(tools / "prepare.exe", "MZ stored program");
  ActionPackage actions(
      // Defaults: at install, waited for, exit status checked, elevated.
      "<ACTION><NAME>MyRegister</NAME><FILE>SETUP.EXE</FILE><ARGUMENTS>/register \"[INSTALLDIR]\"</ARGUMENTS>"
      "</ACTION>"
      "<ACTION><NAME>MyNotify</NAME><FILE>setup.exe</FILE><WAIT>no</WAIT><ELEVATED>no</ELEVATED></ACTION>"
      "<ACTION><NAME>MyCleanUp</NAME><LOCALPATH>" +
      tools.path() +
      "</LOCALPATH><PROGRAM>prepare.exe</PROGRAM><WHEN>uninstall</WHEN><EXITSTATUS>ignore</EXITSTATUS>"
      "<CONDITION>VersionNT &gt;= 601</CONDITION></ACTION>"
      "<ACTION><NAME>MyLast</NAME><FILE>setup.exe</FILE><ELEVATED>no</ELEVATED><EXITSTATUS>ignore</EXITSTATUS>"
      "<CONDITION>Privileged</CONDITION></ACTION>"
      "<ACTION><NAME>MyRemoving</NAME><FILE>setup.exe</FILE><WHEN>uninstall</WHEN></ACTION>");
  ASSERT_TRUE(actions.package.opened);

  // The path names the ACTION elements themselves, not the INSTALL element around them.
  actions.package.builder.AddInstallActions(actions.fileKeys, "/KALVENSTOKE/INSTALL/ACTION");

  EXPECT_FALSE(actions.package.builder.failed());
  // 18 an installed file, 2 a stored one; 1024 deferred, 2048 without
  // impersonation, 64 the exit status ignored, 192 not waited for.
  EXPECT_EQ(FindRow(actions.package.Table("CustomAction"), "MyRegister"),
            (Row{"MyRegister", "3090", "_0000001.___", "/register \"[INSTALLDIR]\""}));
  // WAIT no without an EXITSTATUS is no contradiction: the check defaults to on only for a program
  // that is waited for. The type is 18 + 1024 + 192 = 1234, without 2048 because ELEVATED is no.
  EXPECT_EQ(FindRow(actions.package.Table("CustomAction"), "MyNotify"), (Row{"MyNotify", "1234", "_0000001.___", ""}));
  // The source of a stored program is the action's name, which keys its Binary row, and not the
  // file name prepare.exe. The type is 2 + 1024 + 2048 + 64 = 3138.
  EXPECT_EQ(FindRow(actions.package.Table("CustomAction"), "MyCleanUp"), (Row{"MyCleanUp", "3138", "MyCleanUp", ""}));
  // A program that is waited for but whose result does not count gets 64 alone: 18 + 1024 + 64 =
  // 1106.
  EXPECT_EQ(FindRow(actions.package.Table("CustomAction"), "MyLast"), (Row{"MyLast", "1106", "_0000001.___", ""}));
  // The same type as MyRegister: WHEN changes the condition and the place in the sequence, never
  // the type.
  EXPECT_EQ(FindRow(actions.package.Table("CustomAction"), "MyRemoving"),
            (Row{"MyRemoving", "3090", "_0000001.___", ""}));
  EXPECT_EQ(actions.package.Stream("Binary.MyCleanUp"), "MZ stored program");
  // Numbers are given in document order within each moment, so MyLast takes 6403 although
  // MyCleanUp stands before it. Only installed programs test their component, =3 at install and =2
  // at removal. An action's own CONDITION is joined with both sides in parentheses, so that an OR
  // inside it cannot get round the moment's condition.
  EXPECT_EQ(OwnSequenceRows(actions.package),
            (std::vector<Row>{{"MyCleanUp", "(REMOVE~=\"ALL\") AND (VersionNT >= 601)", "1601"},
                              {"MyRemoving", "REMOVE~=\"ALL\" AND $Program=2", "1602"},
                              {"MyRegister", "NOT REMOVE~=\"ALL\" AND $Program=3", "6401"},
                              {"MyNotify", "NOT REMOVE~=\"ALL\" AND $Program=3", "6402"},
                              {"MyLast", "(NOT REMOVE~=\"ALL\" AND $Program=3) AND (Privileged)", "6403"}}));
}

// Each case has one mistake, and the whole message is compared, so a change to a text in
// AddInstallActions must be made here too.
TEST(AddInstallActions, MistakesAreRefusedWithTheirLines) {
  struct Case {
    std::string action;
    // The message from the element's path on; the loop puts the program's name and the document's
    // path before it.
    std::string line;
  } cases[] = {
      {"<ACTION><NAME>MyRun</NAME><FILE>setup.exe</FILE><WHEN>reboot</WHEN></ACTION>",
       "/KALVENSTOKE/INSTALL/ACTION[1]/WHEN, line 1 \"reboot\": is no WHEN: install or uninstall"},
      {"<ACTION><NAME>MyRun</NAME><FILE>other.exe</FILE></ACTION>",
       "/KALVENSTOKE/INSTALL/ACTION[1]/FILE, line 1 \"other.exe\": names no FILE of the document: the action's "
       "program must be one it installs"},
      {"<ACTION><NAME>MyRun</NAME></ACTION>",
       "/KALVENSTOKE/INSTALL/ACTION[1], line 1 \"MyRun\": needs one program: FILE, an installed file, or PROGRAM "
       "with its LOCALPATH, one stored in the package"},
      {"<ACTION><NAME>MyRun</NAME><FILE>setup.exe</FILE><PROGRAM>setup.exe</PROGRAM></ACTION>",
       "/KALVENSTOKE/INSTALL/ACTION[1], line 1 \"MyRun\": needs one program: FILE, an installed file, or PROGRAM "
       "with its LOCALPATH, one stored in the package"},
      {"<ACTION><NAME>My Run</NAME><FILE>setup.exe</FILE></ACTION>",
       "/KALVENSTOKE/INSTALL/ACTION[1]/NAME, line 1 \"My Run\": is no action name: a letter or _, then letters, "
       "digits, _ and ."},
      // The template's own action and dialog, and a name used twice.
      {"<ACTION><NAME>installfiles</NAME><FILE>setup.exe</FILE></ACTION>",
       "/KALVENSTOKE/INSTALL/ACTION[1]/NAME, line 1 \"installfiles\": names an action, dialog or stored file of the "
       "package already"},
      {"<ACTION><NAME>WelcomeDlg</NAME><FILE>setup.exe</FILE></ACTION>",
       "/KALVENSTOKE/INSTALL/ACTION[1]/NAME, line 1 \"WelcomeDlg\": names an action, dialog or stored file of the "
       "package already"},
      {"<ACTION><NAME>MyRun</NAME><FILE>setup.exe</FILE></ACTION>\n<ACTION><NAME>myrun</NAME><FILE>setup.exe</FILE>"
       "</ACTION>",
       "/KALVENSTOKE/INSTALL/ACTION[2]/NAME, line 2 \"myrun\": names an action, dialog or stored file of the package "
       "already"},
      {"<ACTION><NAME>MyRun</NAME><FILE>setup.exe</FILE><WAIT>no</WAIT><EXITSTATUS>check</EXITSTATUS></ACTION>",
       "/KALVENSTOKE/INSTALL/ACTION[1]/EXITSTATUS, line 1 \"check\": cannot be check for a program that is not "
       "waited for (WAIT no)"},
      {"<ACTION><NAME>MyRun</NAME><FILE>setup.exe</FILE><ELEVATED>maybe</ELEVATED></ACTION>",
       "/KALVENSTOKE/INSTALL/ACTION[1]/ELEVATED, line 1 \"maybe\": is no ELEVATED: yes or no"},
      {"<ACTION><NAME>MyRun</NAME><PROGRAM>absent.exe</PROGRAM></ACTION>",
       "/KALVENSTOKE/INSTALL/ACTION[1]/PROGRAM, line 1 \"absent.exe\": cannot be read at absent.exe (No such file "
       "or directory)"},
  };
  // The names and sequence numbers in use belong to a package, so each case starts with a new one.
  for (const Case& c : cases) {
    ActionPackage actions(c.action);
    ASSERT_TRUE(actions.package.opened);
    // Capturing starts after the package is built, so that only what AddInstallActions reports is
    // compared.
    testing::internal::CaptureStderr();
    actions.package.builder.AddInstallActions(actions.fileKeys, "/KALVENSTOKE/INSTALL/ACTION");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Kalvenstoke: " + actions.package.builder.paths().documentPath + ": " + c.line + "\n")
        << c.action;
    EXPECT_TRUE(actions.package.builder.failed());
  }
}

}  // namespace
