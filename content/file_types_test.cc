// File types read back from the package: the Registry rows under
// HKEY_CLASSES_ROOT that FILETYPE elements give, over the File rows of their
// programs, and the mistakes refused.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/builder_fixture.h"

using namespace scenario;

namespace {

// Runs AddFileTypes over small documents and checks what it leaves behind: Registry rows when the
// elements are right, one message and a failed build when they are not. A document's FILETYPE
// elements go into a package whose File table already holds a program and an icon, so that
// AddFileTypes can turn a FILE or ICON name into a file key and a component. The first test reads
// the Registry table back in sorted order and compares it whole, so that a surplus row fails it as
// a missing one does. The second gives each mistake a package of its own and compares all that
// reaches stderr.
struct FileTypePackage {
  explicit FileTypePackage(const std::string& types) : package(Document(types)) {
    package.InsertRows("File", {{"_0000001.___", "Program", "DRAW.EXE|draw.exe", "10", "", "", "0", "1"},
                                {"_0000002.___", "Program", "CHART.ICO|chart.ico", "10", "", "", "0", "2"}});
  }
  // The keys must be those in the first column of the File rows above, or a name found here would
  // lead to no row.
  FileKeyTable fileKeys = {{"draw.exe", "_0000001.___"}, {"chart.ico", "_0000002.___"}};
  BuilderFixture package;
};

// Rows compare by their first column, the Registry key, in byte order: Extension_7z, then
// Extension_CHT, then Extension_chart, since digits come before capitals and capitals before small
// letters. Expected rows have to be listed in that order.
std::vector<Row> SortedRegistry(BuilderFixture& package) {
  std::vector<Row> rows = package.Table("Registry");
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST(AddFileTypes, ExtensionProgIdIconAndVerbs) {
  FileTypePackage types(
      "<FILETYPE><EXTENSION>.chart</EXTENSION><PROGID>Harbour.Chart.1</PROGID><DESCRIPTION>Harbour chart"
      "</DESCRIPTION><ICON>Chart.ico</ICON><FILE>draw.exe</FILE>"
      "<VERB><NAME>open</NAME></VERB>"
      "<VERB><NAME>print</NAME><TEXT>&amp;Print</TEXT><ARGUMENTS>/p \"%1\"</ARGUMENTS></VERB>"
      "<VERB><NAME>view</NAME><ARGUMENTS/></VERB></FILETYPE>"
      // Without VERB, one open verb with the file's path; without ICON, the
      // program's own; a second extension of one ProgId shares its rows.
      "<FILETYPE><EXTENSION>7z</EXTENSION><PROGID>Harbour.Archive</PROGID><FILE>draw.exe</FILE></FILETYPE>"
      "<FILETYPE><EXTENSION>CHT</EXTENSION><PROGID>Harbour.Chart.1</PROGID><FILE>draw.exe</FILE></FILETYPE>");
  ASSERT_TRUE(types.package.opened);

  // One call takes all three elements: the ProgIds already written are remembered only within a
  // call, and the CHT element relies on that to add nothing but its Extension row.
  types.package.builder.AddFileTypes(types.fileKeys, "/KALVENSTOKE/INSTALL/FILETYPE");

  EXPECT_FALSE(types.package.builder.failed());
  // The columns are key, root, path, name, value and component; root 0 is HKEY_CLASSES_ROOT and an
  // empty name sets the path's default value. The open verb has no ARGUMENTS and gets "%1", while
  // the empty ARGUMENTS of view leaves the program alone on its command line. Only print has a
  // TEXT, hence the one row for a verb's own key, and Harbour.Archive, without a DESCRIPTION, has
  // no row for its own.
  EXPECT_EQ(
      SortedRegistry(types.package),
      (std::vector<Row>{
          {"Extension_7z", "0", ".7z", "", "Harbour.Archive", "Program"},
          {"Extension_CHT", "0", ".CHT", "", "Harbour.Chart.1", "Program"},
          {"Extension_chart", "0", ".chart", "", "Harbour.Chart.1", "Program"},
          {"ProgId_Harbour.Archive_Icon", "0", "Harbour.Archive\\DefaultIcon", "", "[#_0000001.___],0", "Program"},
          {"ProgId_Harbour.Archive_open_command", "0", "Harbour.Archive\\shell\\open\\command", "",
           "\"[#_0000001.___]\" \"%1\"", "Program"},
          {"ProgId_Harbour.Chart.1", "0", "Harbour.Chart.1", "", "Harbour chart", "Program"},
          {"ProgId_Harbour.Chart.1_Icon", "0", "Harbour.Chart.1\\DefaultIcon", "", "[#_0000002.___],0", "Program"},
          {"ProgId_Harbour.Chart.1_open_command", "0", "Harbour.Chart.1\\shell\\open\\command", "",
           "\"[#_0000001.___]\" \"%1\"", "Program"},
          {"ProgId_Harbour.Chart.1_print", "0", "Harbour.Chart.1\\shell\\print", "", "&Print", "Program"},
          {"ProgId_Harbour.Chart.1_print_command", "0", "Harbour.Chart.1\\shell\\print\\command", "",
           "\"[#_0000001.___]\" /p \"%1\"", "Program"},
          {"ProgId_Harbour.Chart.1_view_command", "0", "Harbour.Chart.1\\shell\\view\\command", "",
           "\"[#_0000001.___]\"", "Program"},
      }));
}

// An element is given up at its first mistake, so each case holds just one and yields a single
// message.
TEST(AddFileTypes, MistakesAreRefusedWithTheirLines) {
  struct Case {
    const char* type;
    // What follows the document's path in the message. An element that is absent has no line to
    // name, as the case without EXTENSION shows.
    const char* line;
  } cases[] = {
      {"<FILETYPE><EXTENSION>chart</EXTENSION><PROGID>Harbour.Chart</PROGID></FILETYPE>",
       "/KALVENSTOKE/INSTALL/FILETYPE[1], line 1 \"\": has no FILE: the file type's program must be the NAME of a "
       "FILE of the document"},
      {"<FILETYPE><EXTENSION>chart</EXTENSION><PROGID>Harbour.Chart</PROGID><FILE>paint.exe</FILE></FILETYPE>",
       "/KALVENSTOKE/INSTALL/FILETYPE[1]/FILE, line 1 \"paint.exe\": names no FILE of the document: the file type's "
       "program must be one it installs"},
      {"<FILETYPE><EXTENSION>chart</EXTENSION><PROGID>Harbour.Chart</PROGID><FILE>draw.exe</FILE><ICON>x.ico</ICON>"
       "</FILETYPE>",
       "/KALVENSTOKE/INSTALL/FILETYPE[1]/ICON, line 1 \"x.ico\": names no FILE of the document: the icon must be one "
       "it installs"},
      {"<FILETYPE><EXTENSION>ch\\art</EXTENSION><PROGID>Harbour.Chart</PROGID><FILE>draw.exe</FILE></FILETYPE>",
       "/KALVENSTOKE/INSTALL/FILETYPE[1]/EXTENSION, line 1 \"ch\\art\": is no file name extension: letters, digits "
       "and _, after an optional dot"},
      {"<FILETYPE><PROGID>Harbour.Chart</PROGID><FILE>draw.exe</FILE></FILETYPE>",
       "/KALVENSTOKE/INSTALL/FILETYPE[1]/EXTENSION \"\": is no file name extension: letters, digits and _, after an "
       "optional dot"},
      {"<FILETYPE><EXTENSION>chart</EXTENSION><PROGID>Harbour Chart</PROGID><FILE>draw.exe</FILE></FILETYPE>",
       "/KALVENSTOKE/INSTALL/FILETYPE[1]/PROGID, line 1 \"Harbour Chart\": is no ProgId: a letter, then letters, "
       "digits and periods, up to 39"},
      {"<FILETYPE><EXTENSION>chart</EXTENSION><PROGID>Harbour.Chart</PROGID><FILE>draw.exe</FILE>"
       "<VERB><NAME>open\\..</NAME></VERB></FILETYPE>",
       "/KALVENSTOKE/INSTALL/FILETYPE[1]/VERB[1]/NAME, line 1 \"open\\..\": is no verb: letters, digits and _, such "
       "as open or edit"},
      {"<FILETYPE><EXTENSION>chart</EXTENSION><PROGID>Harbour.Chart</PROGID><FILE>draw.exe</FILE>"
       "<VERB><NAME>open</NAME></VERB><VERB><NAME>Open</NAME></VERB></FILETYPE>",
       "/KALVENSTOKE/INSTALL/FILETYPE[1]/VERB[2]/NAME, line 1 \"Open\": is a verb of this FILETYPE already, for verbs "
       "compare without case"},
      {"<FILETYPE><EXTENSION>chart</EXTENSION><PROGID>Harbour.Chart</PROGID><FILE>draw.exe</FILE></FILETYPE>\n"
       "<FILETYPE><EXTENSION>.CHART</EXTENSION><PROGID>Harbour.Other</PROGID><FILE>draw.exe</FILE></FILETYPE>",
       "/KALVENSTOKE/INSTALL/FILETYPE[2]/EXTENSION, line 2 \".CHART\": the FILETYPE of "
       "/KALVENSTOKE/INSTALL/FILETYPE[1], line 1 has the same extension, for extensions compare without case"},
  };
  for (const Case& c : cases) {
    FileTypePackage types(c.type);
    ASSERT_TRUE(types.package.opened);
    // Capturing starts after the assertion above, which would otherwise leave the test with the
    // capture still open.
    testing::internal::CaptureStderr();
    types.package.builder.AddFileTypes(types.fileKeys, "/KALVENSTOKE/INSTALL/FILETYPE");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Kalvenstoke: " + types.package.builder.paths().documentPath + ": " + c.line + "\n")
        << c.type;
    EXPECT_TRUE(types.package.builder.failed());
  }
}

}  // namespace
