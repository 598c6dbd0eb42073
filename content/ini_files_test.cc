// IniFile rows, and the RemoveFile rows that take a product's own .ini
// file away, read back from the package; the INIFILE elements refused with
// their element and reason.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/builder_fixture.h"

using namespace scenario;

namespace {

// Each document of these tests carries this component, because AddIniFiles refuses an INIFILE
// whose COMPONENT it cannot resolve.
const std::string kComponent =
    "<COMPONENT><NAME>Settings</NAME><DIRECTORY>INSTALLDIR</DIRECTORY>"
    "<GUID>{5B0E6C1A-2D3F-4E5A-8B7C-9D0E1F2A3B4C}</GUID></COMPONENT>";

std::string Ini(const std::string& children) { return "<INIFILE>" + children + "</INIFILE>"; }

// Rows compare column by column from the key on, so the expected lists do not depend on the order
// in which the table gives its rows. The order is that of text: IniFile10 would come before
// IniFile2.
std::vector<Row> Sorted(std::vector<Row> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The product's install folder and one folder of its tree, as the walk
// writes them.
void AddTree(BuilderFixture& package) {
  package.InsertRows("Directory", {{"INSTALLDIR", "ProgramFilesFolder", "HARBOU~1|Harbour Draw"},
                                   {"FILES_HARBOURDRAW_CONF", "INSTALLDIR", "conf"}});
}

// The first element gives neither DIRECTORY nor ACTION, so it gets INSTALLDIR and action 0, and
// its "settings" must come out in the component's own spelling. The second names its folder by key
// text, which becomes FILES_HARBOURDRAW_CONF. The third shows that ACTION is matched without
// regard to case, and the fourth takes the path for system folders.
TEST(AddIniFiles, RowsInTheNamedFolderAndRemovalOfTheProductsOwnFiles) {
  BuilderFixture package(Document(
      kComponent +
      Ini("<NAME>harbour.ini</NAME><SECTION>Paths</SECTION><KEY>Home</KEY><VALUE>[INSTALLDIR]</VALUE>"
          "<COMPONENT>settings</COMPONENT>") +
      Ini("<NAME>Drawing Settings.ini</NAME><DIRECTORY>files_Harbour Draw_conf</DIRECTORY><SECTION>Units</SECTION>"
          "<KEY>Default</KEY><VALUE>fathoms</VALUE><ACTION>createline</ACTION><COMPONENT>Settings</COMPONENT>") +
      Ini("<NAME>harbour.ini</NAME><SECTION>Plugins</SECTION><KEY>Load</KEY><VALUE>charts</VALUE>"
          "<ACTION>AddTag</ACTION><COMPONENT>Settings</COMPONENT>") +
      Ini("<NAME>win.ini</NAME><DIRECTORY>WindowsFolder</DIRECTORY><SECTION>Harbour</SECTION><KEY>Installed</KEY>"
          "<VALUE>1</VALUE><COMPONENT>Settings</COMPONENT>")));
  ASSERT_TRUE(package.opened);
  // The folders must be there before AddIniFiles runs, since it refuses an element whose folder
  // DirectoryExists does not find.
  AddTree(package);

  package.builder.AddIniFiles("/KALVENSTOKE/INSTALL");

  EXPECT_FALSE(package.builder.failed());
  // Action 0 adds the line, 1 only where the key has none, 3 adds to its
  // list; a long name goes with a short one.
  EXPECT_EQ(
      Sorted(package.Table("IniFile")),
      (std::vector<Row>{{"IniFile1", "harbour.ini", "INSTALLDIR", "Paths", "Home", "[INSTALLDIR]", "0", "Settings"},
                        {"IniFile2", "DRAWIN~1.INI|Drawing Settings.ini", "FILES_HARBOURDRAW_CONF", "Units", "Default",
                         "fathoms", "1", "Settings"},
                        {"IniFile3", "harbour.ini", "INSTALLDIR", "Plugins", "Load", "charts", "3", "Settings"},
                        {"IniFile4", "win.ini", "WindowsFolder", "Harbour", "Installed", "1", "0", "Settings"}}));
  // The system's win.ini is other programs' too: its line goes with the
  // product, the file stays.
  EXPECT_EQ(
      Sorted(package.Table("RemoveFile")),
      (std::vector<Row>{{"IniFile1", "Settings", "harbour.ini", "INSTALLDIR", "2"},
                        {"IniFile2", "Settings", "DRAWIN~1.INI|Drawing Settings.ini", "FILES_HARBOURDRAW_CONF", "2"},
                        {"IniFile3", "Settings", "harbour.ini", "INSTALLDIR", "2"}}));
  // AddTree writes no WindowsFolder row. AddIniFiles calls AddStandardFolderRow for a system
  // folder before it checks that the folder exists, so the row the IniFile entry refers to must be
  // in the table afterwards.
  bool windowsFolder = false;
  for (const Row& row : package.Table("Directory")) windowsFolder |= row[0] == "WindowsFolder";
  EXPECT_TRUE(windowsFolder);
}

TEST(AddIniFiles, MistakesAreRefusedWithTheirElement) {
  // All that an INIFILE needs except its NAME. A case that adds a good NAME and one bad child can
  // therefore fail only for that child.
  const std::string line = "<SECTION>S</SECTION><KEY>K</KEY><VALUE>V</VALUE><COMPONENT>Settings</COMPONENT>";
  struct Case {
    std::string children;
    // The end of the reported path. A child that is absent has no place of its own, so the INIFILE
    // is named instead; a child that is present is named itself.
    std::string element;
    std::string reason;
  };
  // The cases follow the order of the checks in AddIniFiles, from NAME to COMPONENT. The reference
  // &#10; is a line feed once parsed, which makes that VALUE two lines. The last case has no VALUE
  // and still gets as far as COMPONENT, because only addtag insists on one.
  const Case cases[] = {
      {line, "INIFILE[1]", "a file name cannot be empty"},
      {"<NAME>..\\boot.ini</NAME>" + line, "INIFILE[1]/NAME", "a file name cannot hold"},
      {"<NAME>conf/a.ini</NAME>" + line, "INIFILE[1]/NAME", "a file name cannot hold"},
      {"<NAME>..</NAME>" + line, "INIFILE[1]/NAME", "a file name cannot be"},
      {"<NAME>con.ini</NAME>" + line, "INIFILE[1]/NAME", "a file name cannot be"},
      {"<NAME>a.ini</NAME><KEY>K</KEY><COMPONENT>Settings</COMPONENT>", "INIFILE[1]", "needs the SECTION"},
      {"<NAME>a.ini</NAME><SECTION>[S]</SECTION><KEY>K</KEY><COMPONENT>Settings</COMPONENT>", "INIFILE[1]/SECTION",
       "without its brackets"},
      {"<NAME>a.ini</NAME><SECTION>S</SECTION><COMPONENT>Settings</COMPONENT>", "INIFILE[1]", "needs the KEY"},
      {"<NAME>a.ini</NAME><SECTION>S</SECTION><KEY>a=b</KEY><COMPONENT>Settings</COMPONENT>", "INIFILE[1]/KEY",
       "holds no \"=\""},
      {"<NAME>a.ini</NAME><SECTION>S</SECTION><KEY>;K</KEY><COMPONENT>Settings</COMPONENT>", "INIFILE[1]/KEY",
       "starts with neither"},
      {"<NAME>a.ini</NAME><SECTION>S</SECTION><KEY>K</KEY><VALUE>a&#10;[Other]</VALUE><COMPONENT>Settings</"
       "COMPONENT>",
       "INIFILE[1]/VALUE", "one line"},
      {"<NAME>a.ini</NAME>" + line + "<ACTION>removeline</ACTION>", "INIFILE[1]/ACTION",
       "addline, createline or addtag"},
      {"<NAME>a.ini</NAME><SECTION>S</SECTION><KEY>K</KEY><ACTION>addtag</ACTION><COMPONENT>Settings</COMPONENT>",
       "INIFILE[1]", "addtag needs the VALUE"},
      {"<NAME>a.ini</NAME>" + line + "<DIRECTORY>nowhere</DIRECTORY>", "INIFILE[1]/DIRECTORY",
       "names neither a standard folder nor a DIRECTORY"},
      {"<NAME>a.ini</NAME><SECTION>S</SECTION><KEY>K</KEY><COMPONENT>Nothing</COMPONENT>", "INIFILE[1]/COMPONENT",
       "no COMPONENT of that NAME"},
  };
  // A new package for each case keeps the failure flag and the rows of one from showing up in the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.children);
    BuilderFixture package(Document(kComponent + Ini(c.children)));
    ASSERT_TRUE(package.opened);
    // Without INSTALLDIR the case of the unknown COMPONENT would already stop at the folder check.
    AddTree(package);
    testing::internal::CaptureStderr();
    package.builder.AddIniFiles("/KALVENSTOKE/INSTALL");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(package.builder.failed());
    EXPECT_NE(err.find("/KALVENSTOKE/INSTALL/" + c.element + ", line 1"), std::string::npos) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    // The first mistake ends the element, so there is one message. It must stay on one line even
    // where the refused VALUE holds a line feed.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(package.Table("IniFile").empty());
  }
}

}  // namespace
