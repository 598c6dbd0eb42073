// A step whose table cannot be opened, in a package made from a template
// that lacks it: the step fails the pass with a line that names what could
// not be written, instead of leaving its whole job undone without a word.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "builder/package_builder.h"
#include "installer/msi_handle.h"
#include "tests/builder_fixture.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

// Removes the table from the open package, as a template without it would
// have made it.
bool DropTable(MSIHANDLE database, const std::string& table) {
  MsiHandle view;
  std::string query = "DROP TABLE `" + table + "`";
  return MsiDatabaseOpenViewA(database, query.c_str(), view.out()) == ERROR_SUCCESS &&
         MsiViewExecute(view.get(), 0) == ERROR_SUCCESS;
}

TEST(MissingTable, StepFailsThePassNamingWhatCouldNotBeWritten) {
  const std::string install =
      "<COMPONENT><NAME>Main</NAME><DIRECTORY>ProgramFilesFolder</DIRECTORY></COMPONENT>"
      "<FEATURE><NAME>Everything</NAME></FEATURE>"
      "<FEATURECOMPONENT><FEATURE>Everything</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>";
  const std::string supportFiles = "<ICON><LOCALPATH>.</LOCALPATH><NAME>app.ico</NAME></ICON>";
  const struct Case {
    const char* table;
    std::function<void(CPackageBuilder&)> step;
    std::string failure;  // after the package path and ": "
  } cases[] = {
      {"Component", [](CPackageBuilder& b) { b.AddComponents(DirectoryWalk(), "/KALVENSTOKE/INSTALL"); },
       "cannot open the Component table for the components"},
      {"Feature", [](CPackageBuilder& b) { b.AddFeatures(DirectoryWalk(), "/KALVENSTOKE/INSTALL"); },
       "cannot open the Feature table for the features"},
      {"FeatureComponents", [](CPackageBuilder& b) { b.AddFeatureComponents("/KALVENSTOKE/INSTALL"); },
       "cannot open the FeatureComponents table for the links"},
      {"Icon", [](CPackageBuilder& b) { b.AddIcons("/KALVENSTOKE/SUPPORTFILES"); },
       "cannot open the Icon table for the icons"},
      {"Media",
       [](CPackageBuilder& b) {
         FileStaging staging;
         b.AddMediaRow(staging);
       },
       "cannot open the Media table"},
      {"Registry", [](CPackageBuilder& b) { b.InsertProductRegistryValue("User", "[USER]", "Main"); },
       "cannot open the Registry table for the value User"},
  };
  for (const Case& c : cases) {
    BuilderFixture package(Document(install, supportFiles));
    ASSERT_TRUE(package.opened);
    WriteFile(package.dir / "app.ico", "icon");
    ASSERT_TRUE(DropTable(package.builder.database(), c.table)) << c.table;
    testing::internal::CaptureStderr();
    c.step(package.builder);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Kalvenstoke: " + package.builder.paths().packagePath + ": " + c.failure + "\n") << c.table;
    EXPECT_TRUE(package.builder.failed()) << c.table;
  }
}

// The walk's File table: without it no file of the tree would be installed,
// while the staging and the directive file would go on.
TEST(MissingTable, WalkWithoutAFileTableFailsNamingTheDirectory) {
  BuilderFixture package(
      Document("<DIRECTORY><NAME>Top</NAME><FILE><NAME>a.txt</NAME><COMPONENT>Main</COMPONENT>"
               "</FILE></DIRECTORY>"));
  ASSERT_TRUE(package.opened);
  WriteFile(package.dir / "Top/a.txt", "a");
  CPackageBuilder& builder = package.builder;
  builder.paths().stagingFolder = package.dir.path();
  builder.paths().directiveFilePath = package.dir / "app.ddf";
  builder.WriteDirectiveHeader();
  ASSERT_TRUE(DropTable(builder.database(), "File"));
  testing::internal::CaptureStderr();
  FileStaging staging;
  DirectoryWalk walk = builder.AddDirectoryTree(staging, "/KALVENSTOKE/INSTALL/DIRECTORY", "ProgramFilesFolder");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Kalvenstoke: " + builder.paths().packagePath +
                     ": cannot open the File table for the files of /KALVENSTOKE/INSTALL/DIRECTORY, line 1\n");
  EXPECT_TRUE(builder.failed());
  EXPECT_TRUE(walk.files.empty());
}

}  // namespace
