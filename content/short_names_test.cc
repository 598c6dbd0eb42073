// Short names: which SHORTNAME texts are 8.3 names, the names generated for
// the others, and their uniqueness within a folder.
#include "content/short_names.h"

#include <gtest/gtest.h>

#include "base/ascii_form.h"
#include "tests/builder_fixture.h"

using namespace scenario;

namespace {

TEST(IsShortName, TableOfTexts) {
  const std::pair<const char*, bool> cases[] = {
      {"README.TXT", true},  {"readme.txt", true},    {"A", true},    {"12345678.123", true}, {"A~1.B", true},
      {"$%'-_@~.`!(", true}, {"){}^#&", true},        {"", false},    {"123456789", false},   {"A.1234", false},
      {"A.B.C", false},      {".TXT", false},         {"A.", false},  {"MY APP", false},      {"A+B", false},
      {"A;B", false},        {"\xd0\x9e.TXT", false},  // non-ASCII
      {"A\"B", false},       {"A*B", false},          {"A/B", false}, {"A\\B", false},
  };
  for (const auto& [text, shortName] : cases) EXPECT_EQ(IsShortName(text), shortName) << text;
}

TEST(GenerateShortName, TableOfNames) {
  struct Case {
    std::string longName;
    std::unordered_set<std::string> taken;
    std::string shortName;
  } cases[] = {
      {"\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82.txt", {}, "OTCHET~1.TXT"},  // Отчёт.txt
      {"\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82.txt", {"OTCHET~1.TXT"}, "OTCHET~2.TXT"},
      {"Report for the year.html", {}, "REPORT~1.HTM"},
      {"readme.txt", {}, "readme.txt"},  // a short name already
      {"readme.txt", {"README.TXT"}, "README~1.TXT"},
      {"My App", {}, "MYAPP~1"},
      {"My App 1.0", {}, "MYAPP1~1.0"},
      {"a+b;c=d.t[x]", {}, "A_B_C_~1.T_X"},
      {".profile", {}, "PROFIL~1"},
      {"H\xc5\x91m\xc3\xa9rs\xc3\xa9klet.log", {}, "HOMERS~1.LOG"},
      // Nothing of the name in ASCII: four digits of its hash.
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt",
       {},
       StableHash("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt").substr(0, 4) + "~1.TXT"},
  };
  for (const Case& c : cases) {
    std::string generated = GenerateShortName(c.longName, c.taken);
    EXPECT_EQ(generated, c.shortName) << c.longName;
    EXPECT_TRUE(IsShortName(generated)) << generated;
  }
  // Past ~9 the base gives up a character, so the name stays 8.3.
  std::unordered_set<std::string> taken;
  for (int i = 1; i <= 9; ++i) taken.insert("OTCHET~" + std::to_string(i) + ".TXT");
  EXPECT_EQ(GenerateShortName("\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82.txt", taken), "OTCHE~10.TXT");
}

// Files and folders of one folder share its short names; a SHORTNAME that a
// later element gives stays free for it, and each folder counts on its own.
TEST(ShortNameInFolder, UniqueInItsFolderFilesAndFoldersAlike) {
  BuilderFixture fixture(
      Document("<DIRECTORY><NAME>Top</NAME><SHORTNAME>TOP</SHORTNAME>"
               "<FILE><NAME>Report one.txt</NAME></FILE>"
               "<FILE><NAME>Report two.txt</NAME><SHORTNAME>REPORT~1.TXT</SHORTNAME></FILE>"
               "<DIRECTORY><NAME>Report Folder</NAME><SHORTNAME>Report Folder</SHORTNAME></DIRECTORY>"
               "</DIRECTORY>"));
  ASSERT_TRUE(fixture.opened);
  CPackageBuilder& builder = fixture.builder;
  const std::string top = "/KALVENSTOKE/INSTALL/DIRECTORY";
  ShortNameSets taken;
  EXPECT_EQ(builder.ShortNameInFolder(taken, top, "", "Report one.txt"), "REPORT~2.TXT");
  EXPECT_EQ(builder.ShortNameInFolder(taken, top, "REPORT~1.TXT", "Report two.txt"), "REPORT~1.TXT");
  EXPECT_EQ(builder.ShortNameInFolder(taken, top, "Report Folder", "Report Folder"), "REPORT~1");
  EXPECT_EQ(builder.ShortNameInFolder(taken, top, "", "Report.txt"), "Report.txt");
  EXPECT_EQ(builder.ShortNameInFolder(taken, top, "", "report.TXT"), "REPORT~3.TXT");
  // Another folder has short names of its own.
  EXPECT_EQ(builder.ShortNameInFolder(taken, top + "/DIRECTORY[1]", "", "Report one.txt"), "REPORT~1.TXT");
  EXPECT_EQ(builder.ShortNameInFolder(taken, "ProgramMenuFolder", "", "Top 1.0"), "TOP1~1.0");
}

}  // namespace
