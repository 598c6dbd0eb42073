// The permanent components that hold the system folders a product installs
// into, read back from the package.
#include <gtest/gtest.h>

#include <algorithm>

#include "content/component_ids.h"
#include "tests/builder_fixture.h"

using namespace scenario;

namespace {

std::string Component(const std::string& name, const std::string& directory) {
  return "<COMPONENT><NAME>" + name + "</NAME><DIRECTORY>" + directory + "</DIRECTORY><GUID>" + TestGuid(name) +
         "</GUID></COMPONENT>";
}

std::vector<Row> Sorted(std::vector<Row> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST(KeepSystemFolders, EachSystemFolderOfAComponentGetsAPermanentHolder) {
  BuilderFixture package(Document(Component("Desk", "DesktopFolder") + Component("Desk2", "DesktopFolder") +
                                  Component("Send", "SendToFolder") + Component("Own", "My App") +
                                  Component("Group", "ProgramGroup")));
  ASSERT_TRUE(package.opened);
  package.InsertRows("Directory", {{"MYAPP", "ProgramFilesFolder", "APP|My App"},
                                   {"ProgramGroup", "ProgramMenuFolder", "APP|My App 1.0"}});
  package.builder.AddComponents(DirectoryWalk(), "/KALVENSTOKE/INSTALL");
  package.InsertRows("Feature", {{"A", "", "A", "", "1", "1", "", "0"}, {"B", "", "B", "", "2", "1", "", "0"}});
  package.InsertRows("FeatureComponents", {{"A", "Desk"}, {"A", "Desk2"}, {"B", "Desk"}, {"B", "Own"}, {"B", "Group"}});
  package.builder.KeepSystemFolders(PlatformChoice());
  EXPECT_FALSE(package.builder.failed());

  // The folder's own component: permanent, the folder its key path, the same
  // identifier in every product (nothing of the product is in it).
  auto components = package.Table("Component");
  Row desktop = FindRow(components, "_SystemFolder_DesktopFolder");
  ASSERT_EQ(desktop.size(), 6u);
  EXPECT_EQ(desktop[1], SystemFolderComponentGuid("DesktopFolder", false));
  EXPECT_EQ((std::vector<std::string>{desktop[2], desktop[3], desktop[4], desktop[5]}),
            (std::vector<std::string>{"DesktopFolder", "16", "", ""}));
  // None for a folder that no feature installs into (Send's), nor for the
  // product's own folders.
  EXPECT_EQ(components.size(), 6u);

  // The components in system folders create none themselves: removing
  // them would remove the folder.
  EXPECT_EQ(Sorted(package.Table("CreateFolder")),
            (std::vector<Row>{
                {"DesktopFolder", "_SystemFolder_DesktopFolder"}, {"MYAPP", "Own"}, {"ProgramGroup", "Group"}}));
  // Installed by whatever installs into the folder.
  EXPECT_EQ(Sorted(package.Table("FeatureComponents")), (std::vector<Row>{{"A", "Desk"},
                                                                          {"A", "Desk2"},
                                                                          {"A", "_SystemFolder_DesktopFolder"},
                                                                          {"B", "Desk"},
                                                                          {"B", "Group"},
                                                                          {"B", "Own"},
                                                                          {"B", "_SystemFolder_DesktopFolder"}}));
}

TEST(KeepSystemFolders, ProductOnlyInItsOwnFoldersGetsNone) {
  BuilderFixture package(Document(Component("Own", "My App")));
  ASSERT_TRUE(package.opened);
  package.InsertRows("Directory", {{"MYAPP", "ProgramFilesFolder", "APP|My App"}});
  package.builder.AddComponents(DirectoryWalk(), "/KALVENSTOKE/INSTALL");
  package.builder.KeepSystemFolders(PlatformChoice());
  EXPECT_EQ(package.Table("Component").size(), 1u);
  EXPECT_EQ(package.Table("CreateFolder"), (std::vector<Row>{{"MYAPP", "Own"}}));
}

}  // namespace
