// Components read back from the package: their rows, key paths and
// CreateFolder rows, over File and Registry rows put in place beforehand.
#include <gtest/gtest.h>

#include <algorithm>

#include "installer/record_helpers.h"
#include "tests/builder_fixture.h"

using namespace scenario;

namespace {

std::string Component(const std::string& name, const std::string& directory, const std::string& guid) {
  return "<COMPONENT><NAME>" + name + "</NAME><DIRECTORY>" + directory + "</DIRECTORY><GUID>" + guid +
         "</GUID></COMPONENT>";
}

Row FileRow(const std::string& key, const std::string& component, const std::string& sequence) {
  return {key, component, "F.TXT|f.txt", "10", "", "", "0", sequence};
}

Row RegistryRow(const std::string& key, const std::string& component) {
  return {key, "2", "Software\\Acme", "Value", "1", component};
}

TEST(AddComponents, RowsKeyPathsAndCreateFolders) {
  BuilderFixture package(Document(
      Component("Both", "ProgramFilesFolder", TestGuid("B")) + Component("Files Only", "My App", TestGuid("F")) +
      Component("Program Files Data", "Work_Src_My App_bin", TestGuid("P")) +
      Component("Bare", "programfilesfolder", TestGuid("N")) +
      Component("Kalvenstoke Registry", "DesktopFolder", TestGuid("K")) +
      Component("Both", "FontsFolder", TestGuid("second")) + Component("", "My App", TestGuid("nameless"))));
  ASSERT_TRUE(package.opened);
  package.InsertRows("File", {FileRow("_0000009.___", "FILESONLY", "1"), FileRow("_0000002.___", "filesonly", "2"),
                              FileRow("_0000005.___", "Both", "3"), FileRow("_0000007.___", "programfilesdata", "4")});
  package.InsertRows("Registry", {RegistryRow("Version", "both")});

  package.builder.AddComponents(DirectoryWalk(), "/KALVENSTOKE/INSTALL");

  auto components = package.Table("Component");
  const Row expected[] = {
      // A Registry row wins over a file, and marks the key path with 4.
      {"Both", TestGuid("B"), "ProgramFilesFolder", "4", "", "Version"},
      // Of several files the first inserted, though another's key sorts first.
      {"FilesOnly", TestGuid("F"), "MYAPP", "0", "", "_0000009.___"},
      // Names meet their rows without blanks and without regard to case.
      {"ProgramFilesData", TestGuid("P"), "WORK_SRC_MYAPP_BIN", "0", "", "_0000007.___"},
      {"Bare", TestGuid("N"), "PROGRAMFILESFOLDER", "0", "", ""},
      {"KalvenstokeRegistry", TestGuid("K"), "DesktopFolder", "0", "", ""},
  };
  EXPECT_EQ(components.size(), std::size(expected));
  for (const Row& row : expected) EXPECT_EQ(FindRow(components, row[0]), row) << row[0];

  // Only components without a key path get a folder, in their own
  // directory; the component of the dialog values is exempt.
  EXPECT_EQ(package.Table("CreateFolder"), (std::vector<Row>{{"PROGRAMFILESFOLDER", "Bare"}}));
}

// A component whose name is a Directory key creates that folder; any other
// its own directory, never a folder that does not exist, and never a system
// folder: removing the component would remove that folder once empty.
TEST(AddComponents, CreateFolderNamesADirectoryThatExists) {
  BuilderFixture package(Document(Component("My Docs", "ProgramFilesFolder", TestGuid("D")) +
                                  Component("Settings", "ProgramFilesFolder", TestGuid("S")) +
                                  Component("Notes", "AppDataFolder", TestGuid("N"))));
  ASSERT_TRUE(package.opened);
  package.InsertRows("Directory", {{"MYDOCS", "ProgramFilesFolder", "DOCS|My Docs"}});
  package.builder.AddComponents(DirectoryWalk(), "/KALVENSTOKE/INSTALL");
  EXPECT_FALSE(package.builder.failed());
  auto createFolders = package.Table("CreateFolder");
  std::sort(createFolders.begin(), createFolders.end());
  EXPECT_EQ(createFolders, (std::vector<Row>{{"MYDOCS", "MyDocs"}}));
  EXPECT_EQ(FindRow(package.Table("Directory"), "AppDataFolder"), (Row{"AppDataFolder", "TARGETDIR", "."}));
}

// The exemption is spelt with case.
TEST(AddComponents, OnlyTheDialogValuesComponentGoesWithoutAFolder) {
  BuilderFixture package(Document(Component("kalvenstokeregistry", "My App", TestGuid("K"))));
  ASSERT_TRUE(package.opened);
  package.InsertRows("Directory", {{"MYAPP", "ProgramFilesFolder", "APP|My App"}});
  package.builder.AddComponents(DirectoryWalk(), "/KALVENSTOKE/INSTALL");
  EXPECT_EQ(package.Table("CreateFolder"), (std::vector<Row>{{"MYAPP", "kalvenstokeregistry"}}));
}

// Neither the template nor the step adds a component of its own to a
// product without fonts.
TEST(AddComponents, DocumentWithoutComponentsHasNone) {
  BuilderFixture package(Document(""));
  ASSERT_TRUE(package.opened);
  package.builder.AddComponents(DirectoryWalk(), "/KALVENSTOKE/INSTALL");
  EXPECT_TRUE(package.Table("Component").empty());
  EXPECT_TRUE(package.Table("CreateFolder").empty());
}

// Custom dialogs add Registry rows after the components step and then set
// the key path again: each call sees the rows present at that moment.
TEST(SetComponentKeyPath, SeesRowsAddedAfterTheComponentsStep) {
  BuilderFixture package(Document(Component("Dialog Values", "My App", TestGuid("D"))));
  ASSERT_TRUE(package.opened);
  package.builder.AddComponents(DirectoryWalk(), "/KALVENSTOKE/INSTALL");
  EXPECT_EQ(FindRow(package.Table("Component"), "DialogValues"),
            (Row{"DialogValues", TestGuid("D"), "MYAPP", "0", "", ""}));

  package.InsertRows("File", {FileRow("_0000001.___", "DialogValues", "1")});
  package.builder.SetComponentKeyPath("Dialog Values");
  EXPECT_EQ(FindRow(package.Table("Component"), "DialogValues"),
            (Row{"DialogValues", TestGuid("D"), "MYAPP", "0", "", "_0000001.___"}));

  package.InsertRows("Registry", {RegistryRow("Choice", "dialogvalues")});
  package.builder.SetComponentKeyPath("Dialog Values");
  EXPECT_EQ(FindRow(package.Table("Component"), "DialogValues"),
            (Row{"DialogValues", TestGuid("D"), "MYAPP", "4", "", "Choice"}));
  // The folder given when there was no key path stays, once.
  EXPECT_EQ(package.Table("CreateFolder"), (std::vector<Row>{{"MYAPP", "DialogValues"}}));
}

// Within a step the lookups come from one scan per table; they must answer
// exactly the row that a scan stops at, and stop doing so when the step ends.
TEST(FindComponentFileKey, IndexAnswersTheRowOfTheScan) {
  BuilderFixture package(Document(""));
  ASSERT_TRUE(package.opened);
  std::vector<Row> files;
  const char* components[] = {"Main", "main", "MAIN", "Tools", "tools", "Doc Files", "Other"};
  for (int i = 0; i < 40; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "_%07d.___", (i * 17) % 40 + 1);
    files.push_back(FileRow(key, components[i % std::size(components)], std::to_string(i + 1)));
  }
  package.InsertRows("File", files);
  package.InsertRows("Registry", {RegistryRow("b", "Main"), RegistryRow("a", "MAIN"), RegistryRow("c", "Tools")});
  const char* sought[] = {"Main", "mAiN", "Tools", "Doc Files", "docfiles", "Other", "Late", "", "Ma in"};
  MSIHANDLE db = package.builder.database();
  // The first rows inserted for each name: Main, main and MAIN are files 1,
  // 18 and 35; Tools and tools 12 and 29.
  const std::pair<const char*, const char*> firstFiles[] = {
      {"Main", "_0000001.___"}, {"mAiN", "_0000001.___"}, {"Tools", "_0000012.___"}, {"Late", ""}};
  const std::pair<const char*, const char*> firstValues[] = {{"main", "b"}, {"TOOLS", "c"}, {"Other", ""}};
  {
    CPackageBuilder::IndexedLookups lookups(package.builder);
    for (const auto& [name, key] : firstFiles) EXPECT_EQ(package.builder.FindComponentFileKey(name), key) << name;
    for (const auto& [name, key] : firstValues) EXPECT_EQ(package.builder.FindComponentRegistryKey(name), key) << name;
    for (const char* name : sought) {
      EXPECT_EQ(package.builder.FindComponentFileKey(name), FindRowCaseBlind(db, "File", 2, StripSpaces(name), 1))
          << name;
      EXPECT_EQ(package.builder.FindComponentRegistryKey(name),
                FindRowCaseBlind(db, "Registry", 6, StripSpaces(name), 1))
          << name;
    }
  }
  for (const auto& [name, key] : firstFiles) EXPECT_EQ(package.builder.FindComponentFileKey(name), key) << name;
  package.InsertRows("File", {FileRow("_0000000.___", "late", "41")});
  EXPECT_EQ(package.builder.FindComponentFileKey("Late"), "_0000000.___");
}

}  // namespace
