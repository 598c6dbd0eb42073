// The walk's order over a nested tree: files depth first, each directory's
// files before its children's, each from its own source folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/text.h"
#include "builder/package_builder.h"
#include "content/directory_keys.h"
#include "content/file_staging.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

std::string FileElement(const std::string& name) {
  return "<FILE><NAME>" + name + "</NAME><SHORTNAME>S</SHORTNAME><COMPONENT>C</COMPONENT></FILE>";
}

std::string Key(std::string folder) { return MakeDirectoryKey(FlattenPath(folder)); }

// Builds the document, runs the walk and the steps that finish it, and
// commits the package.
class Walk : public testing::Test {
 protected:
  void Run(const std::string& install) {
    WriteFile(dir / "app.xml",
              "<KALVENSTOKE><HEADER><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE><NAME>Tool</"
              "NAME><VERSION>3</VERSION></HEADER><INSTALL>" +
                  install + "</INSTALL></KALVENSTOKE>");
    std::filesystem::create_directories(dir / "staging");
    ASSERT_TRUE(builder.Open(dir / "app.xml", true));
    builder.paths().stagingFolder = dir / "staging";
    builder.WriteDirectiveHeader();
    FileStaging staging;
    walk = builder.AddDirectoryTree(staging, "/KALVENSTOKE/INSTALL/DIRECTORY", "ProgramFilesFolder");
    EXPECT_TRUE(walk.sourceFolderStack.empty());
    builder.CheckShortcutFolders(walk);
    builder.AddTreeFolders(walk);
    builder.CommitAndClose(staging.copies);
  }
  TempDir dir;
  CPackageBuilder builder;
  DirectoryWalk walk;
};

TEST_F(Walk, NestedTreeDepthFirstFilesBeforeChildren) {
  // Top (t1, t2) > A (a1) > extra/A1 (x); B (no files) > B1 (b); C (c1).
  const char* const sources[] = {"Top/t1", "Top/t2", "Top/A/a1", "Top/A/extra/A1/x", "Top/B/B1/b", "Top/C/c1"};
  for (const char* source : sources) WriteFile(dir / (std::string("src/") + source), source);
  Run("<DIRECTORY><LOCALPATH>" + dir / "src" + "</LOCALPATH><NAME>Top</NAME><SHORTNAME>TOP</SHORTNAME>" +
      FileElement("t1") + FileElement("t2") + "<DIRECTORY><NAME>A</NAME>" + FileElement("a1") +
      "  <DIRECTORY><LOCALPATH>extra</LOCALPATH><NAME>A1</NAME>" + FileElement("x") +
      "</DIRECTORY>"
      "</DIRECTORY>"
      "<DIRECTORY><NAME>B</NAME><DIRECTORY><NAME>B1</NAME>" +
      FileElement("b") +
      "</DIRECTORY></DIRECTORY>"
      "<DIRECTORY><NAME>C</NAME>" +
      FileElement("c1") +
      "</DIRECTORY>"
      "</DIRECTORY>");

  // Staged name i and Sequence i belong to the i-th file in walk order, and
  // its copy holds the bytes of the file in that directory's own folder.
  auto files = ExportTable(dir / "app.msi", "File");
  ASSERT_EQ(files.size(), std::size(sources));
  for (std::size_t i = 0; i < std::size(sources); ++i) {
    std::string name = FormatStagedName(static_cast<int>(i + 1));
    EXPECT_EQ(ReadFile(dir / ("staging/" + name)), sources[i]);
    EXPECT_EQ(FindRow(files, name).at(7), std::to_string(i + 1)) << sources[i];
  }
  std::string ddf = ReadFile(dir / "app.ddf");
  std::size_t previous = 0;
  for (std::size_t i = 0; i < std::size(sources); ++i) {
    std::size_t at = ddf.find(Quote(dir / "staging/" + FormatStagedName(static_cast<int>(i + 1))) + "\r\n");
    ASSERT_NE(at, std::string::npos) << sources[i];
    EXPECT_GT(at, previous) << "directive lines in walk order";
    previous = at;
  }

  std::string top = dir / "src/Top";
  auto directories = ExportTable(dir / "app.msi", "Directory");
  EXPECT_EQ(FindRow(directories, "INSTALLDIR"), (Row{"INSTALLDIR", "ProgramFilesFolder", "TOP|Top 3"}));
  EXPECT_EQ(FindRow(directories, Key(top)), (Row{Key(top), "INSTALLDIR", "."}));
  EXPECT_EQ(FindRow(directories, Key(top + "/A")), (Row{Key(top + "/A"), Key(top), "A|A"}));
  EXPECT_EQ(FindRow(directories, Key(top + "/A/extra/A1")), (Row{Key(top + "/A/extra/A1"), Key(top + "/A"), "A1|A1"}));
  EXPECT_EQ(FindRow(directories, Key(top + "/B/B1")), (Row{Key(top + "/B/B1"), Key(top + "/B"), "B1|B1"}));
  EXPECT_EQ(FindRow(directories, Key(top + "/C")), (Row{Key(top + "/C"), Key(top), "C|C"}));
  std::string flatTop = top;
  EXPECT_EQ(walk.topFolderKeyText, FlattenPath(flatTop));
}

// A removal takes out only the folders that a component creates: a folder
// of the tree without files of its own (empty, or holding only folders)
// still needs a component that creates it, or it stays behind.
TEST_F(Walk, EveryFolderIsCreatedByAComponentFilesOrNot) {
  // Top (t1 of Main) > logs (empty); data (no files) > cache (empty); bin (b1 of Tools).
  WriteFile(dir / "src/Top/t1", "t1");
  WriteFile(dir / "src/Top/bin/b1", "b1");
  Run("<DIRECTORY><LOCALPATH>" + dir / "src" +
      "</LOCALPATH><NAME>Top</NAME><SHORTNAME>TOP</SHORTNAME>"
      "<FILE><NAME>t1</NAME><COMPONENT>Main</COMPONENT></FILE>"
      "<DIRECTORY><NAME>logs</NAME></DIRECTORY>"
      "<DIRECTORY><NAME>data</NAME><DIRECTORY><NAME>cache</NAME></DIRECTORY></DIRECTORY>"
      "<DIRECTORY><NAME>bin</NAME><FILE><NAME>b1</NAME><COMPONENT>Tools</COMPONENT></FILE></DIRECTORY>"
      "</DIRECTORY>");
  std::string top = dir / "src/Top";
  auto createFolders = ExportTable(dir / "app.msi", "CreateFolder");
  std::sort(createFolders.begin(), createFolders.end());
  // A folder without files goes with the tree's first file's component.
  std::vector<Row> expected = {{Key(top), "Main"},
                               {Key(top + "/logs"), "Main"},
                               {Key(top + "/data"), "Main"},
                               {Key(top + "/data/cache"), "Main"},
                               {Key(top + "/bin"), "Tools"}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(createFolders, expected);
}

TEST_F(Walk, TopWithoutLocalPathNamesItsOwnRow) {
  Run("<DIRECTORY><NAME>My App</NAME><SHORTNAME>MYAPP</SHORTNAME><DIRECTORY><NAME>bin</NAME></DIRECTORY></DIRECTORY>");
  // The top install directory path names the top directory's row, which
  // features placed in it refer to; a child never counts as the top.
  EXPECT_EQ(walk.topFolderKeyText, "My App");
  auto directories = ExportTable(dir / "app.msi", "Directory");
  // The top's place and names are INSTALLDIR's; its own row is that folder.
  EXPECT_EQ(FindRow(directories, "INSTALLDIR"), (Row{"INSTALLDIR", "ProgramFilesFolder", "MYAPP|My App 3"}));
  EXPECT_EQ(FindRow(directories, "MYAPP"), (Row{"MYAPP", "INSTALLDIR", "."}));
  EXPECT_EQ(FindRow(directories, "MYAPP_BIN"), (Row{"MYAPP_BIN", "MYAPP", "bin|bin"}));
}

}  // namespace
