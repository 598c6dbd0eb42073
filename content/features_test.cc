// The Feature tree and the FeatureComponents links read back from the
// package, over File rows put in place beforehand.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/builder_fixture.h"

using namespace scenario;

namespace {

// The level is passed as a whole element, so a feature can have an empty LEVEL or none at all.
// Nothing is escaped: a "<" or "&" in a name would break the document.
std::string Feature(const std::string& name, const std::string& description, const std::string& level,
                    const std::string& children = "") {
  return "<FEATURE><NAME>" + name + "</NAME><TITLE>" + name + " title</TITLE><DESCRIPTION>" + description +
         "</DESCRIPTION>" + level + children + "</FEATURE>";
}

std::string Link(const std::string& feature, const std::string& component) {
  return "<FEATURECOMPONENT><FEATURE>" + feature + "</FEATURE><COMPONENT>" + component +
         "</COMPONENT></FEATURECOMPONENT>";
}

// The columns follow InsertFileRow: key, component, short|long name, size, version, language,
// attributes, sequence. Only the first two matter here: a feature shortcut looks for the component
// and takes the key.
Row FileRow(const std::string& key, const std::string& component) {
  return {key, component, "L.EXE|l.exe", "10", "", "", "0", "1"};
}

// Display numbers count a parent before its children: A 1, A1 2, Main Files 3, Launcher 4,
// Launcher Help 5, Plain 6, Lost 7, Orphan 8, B 9. Launcher gets a row only in a test that inserts
// a File row for its component.
const std::string kTree =
    Feature("A", "", "<LEVEL>3</LEVEL>", Feature("A1", "", "<LEVEL>10abc</LEVEL>")) +
    Feature("Main Files", "Everything", "<LEVEL></LEVEL>") +
    Feature("Launcher", "Launcher [feature shortcut]", "<LEVEL>1</LEVEL>", Feature("Launcher Help", "", "")) +
    Feature("Plain", "[feature shortcut]Plain", "<LEVEL> -2</LEVEL>") +
    Feature("Lost", "Lost [feature shortcut]", "", Feature("Orphan", "", "")) + Feature("B", "", "");

TEST(AddFeatures, TreeInDocumentOrderWithKeysParentsAndLevels) {
  BuilderFixture package(Document(kTree));
  ASSERT_TRUE(package.opened);
  package.InsertRows("File", {FileRow("_0000004.___", "launcher")});
  // The walk is filled by hand. Top-level features carry its text as a key, blanks dropped and
  // letters raised; nested ones leave Directory_ empty.
  DirectoryWalk walk;
  walk.topFolderKeyText = "Work_Src_My App";

  package.builder.AddFeatures(walk, "/KALVENSTOKE/INSTALL");

  auto features = package.Table("Feature");
  const Row expected[] = {
      // Feature, Feature_Parent, Title, Description, Display, Level, Directory_, Attributes
      {"A", "", "A title", "", "1", "3", "WORK_SRC_MYAPP", "0"},
      {"A1", "A", "A1 title", "", "2", "10", "", "0"},
      {"MainFiles", "", "Main Files title", "Everything", "3", "0", "WORK_SRC_MYAPP", "0"},
      // A feature shortcut is keyed by its namesake component's file and
      // keeps the marker; its child names it by that key.
      {"_0000004.___", "", "Launcher title", "Launcher [feature shortcut]", "4", "1", "WORK_SRC_MYAPP", "0"},
      {"LauncherHelp", "_0000004.___", "Launcher Help title", "", "5", "0", "", "0"},
      // The marker needs the blank in front of it.
      {"Plain", "", "Plain title", "[feature shortcut]Plain", "6", "-2", "WORK_SRC_MYAPP", "0"},
      // A feature shortcut without a file writes no row but uses its number;
      // its child still names it.
      {"Orphan", "Lost", "Orphan title", "", "8", "0", "", "0"},
      {"B", "", "B title", "", "9", "0", "WORK_SRC_MYAPP", "0"},
  };
  // The count catches a row too many, such as one for Lost. Rows are looked up by key, so the
  // document order is checked through Display alone.
  EXPECT_EQ(features.size(), std::size(expected));
  for (const Row& row : expected) EXPECT_EQ(FindRow(features, row[0]), row) << row[0];
}

std::string Component(const std::string& name) {
  return "<COMPONENT><NAME>" + name + "</NAME><DIRECTORY>ProgramFilesFolder</DIRECTORY></COMPONENT>";
}

TEST(AddFeatureComponents, LinksStoreTheKeysOfTheRowsFound) {
  BuilderFixture package(Document(kTree + Component("Main") + Component("Docs") + Component("Launcher") +
                                  Component("Help Files") + Link("Main Files", "main") + Link("mainfiles", "Docs") +
                                  Link("Launcher", "Launcher") + Link("launcher help", "help files")));
  // The File row must stand before AddFeatures, which takes Launcher's key from it, and the
  // component and feature rows before the links that store their keys.
  ASSERT_TRUE(package.opened);
  package.InsertRows("File", {FileRow("_0000004.___", "Launcher")});
  package.builder.AddComponents(DirectoryWalk(), "/KALVENSTOKE/INSTALL");
  package.builder.AddFeatures(DirectoryWalk(), "/KALVENSTOKE/INSTALL");

  package.builder.AddFeatureComponents("/KALVENSTOKE/INSTALL");
  // Dialogs link their component the same way, after the step.
  package.builder.LinkFeatureComponent("MAIN FILES", "Dialog Values");
  package.builder.LinkFeatureComponent("launcher", "Dialog Values");
  package.builder.LinkFeatureComponent("Main Files", "Main");

  // "Dialog Values" has no component row, so its key comes from the name given. Linking Main Files
  // to Main a second time adds no row and is no failure.
  auto links = package.Table("FeatureComponents");
  // The table's own order does not matter; "_" sorts after the capital letters, so the shortcut's
  // links come last.
  std::sort(links.begin(), links.end());
  EXPECT_FALSE(package.builder.failed());
  EXPECT_EQ(links, (std::vector<Row>{{"LauncherHelp", "HelpFiles"},
                                     {"MainFiles", "DialogValues"},
                                     {"MainFiles", "Docs"},
                                     {"MainFiles", "Main"},
                                     {"_0000004.___", "DialogValues"},
                                     {"_0000004.___", "Launcher"}}));
}

TEST(FeatureExists, ComparesKeysWithoutBlanksOrCase) {
  BuilderFixture package(Document(kTree));
  ASSERT_TRUE(package.opened);
  package.builder.AddFeatures(DirectoryWalk(), "/KALVENSTOKE/INSTALL");
  // Without a File row Launcher has no row either, so it is as absent as Lost.
  const std::pair<const char*, bool> cases[] = {{"Main Files", true}, {"MAINFILES", true}, {"a1", true},
                                                {"Launcher", false},  {"Lost", false},     {"", false}};
  for (const auto& [name, exists] : cases) EXPECT_EQ(package.builder.FeatureExists(name), exists) << name;
  // The answer is the key as stored, not the caller's spelling.
  EXPECT_EQ(package.builder.FindFeatureKey("main files"), "MainFiles");
}

}  // namespace
