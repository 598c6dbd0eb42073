// Icon rows read back from the package with their bytes.
#include <gtest/gtest.h>

#include "tests/builder_fixture.h"

using namespace scenario;

namespace {

std::string Icon(const std::string& folder, const std::string& name) {
  return "<ICON><LOCALPATH>" + folder + "</LOCALPATH><NAME>" + name + "</NAME></ICON>";
}

TEST(AddIcons, OneRowPerIconWithTheFileBytes) {
  TempDir art;
  WriteFile(art / "App Icon.exe", std::string("MZ\0\x01icon one", 12));
  WriteFile(art / "other/App Icon.exe", "second icon of the same name");
  WriteFile(art / "tool.ico", "tool icon");
  BuilderFixture package(Document(
      "", Icon(art.path(), "App Icon.exe") + Icon(art / "other", "App Icon.exe") + Icon(art.path(), "tool.ico")));
  ASSERT_TRUE(package.opened);

  package.builder.AddIcons("/KALVENSTOKE/SUPPORTFILES");

  // A repeated key keeps the first icon.
  EXPECT_EQ(package.Stream("Icon.AppIcon.exe"), std::string("MZ\0\x01icon one", 12));
  EXPECT_EQ(package.Stream("Icon.tool.ico"), "tool icon");
  EXPECT_FALSE(package.builder.failed());
}

// An icon that cannot be read leaves its row without bytes, and the
// shortcuts that show it without a picture; the run reports it and exits 1.
TEST(AddIcons, UnreadableIconIsReported) {
  TempDir art;
  WriteFile(art / "folder.ico/inside", "");
  WriteFile(art / "good.ico", "good");
  BuilderFixture package(
      Document("", Icon(art.path(), "missing.ico") + Icon(art.path(), "folder.ico") + Icon(art.path(), "good.ico")));
  ASSERT_TRUE(package.opened);

  testing::internal::CaptureStderr();
  package.builder.AddIcons("/KALVENSTOKE/SUPPORTFILES");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Kalvenstoke: cannot read the icon " + art / "missing.ico" + ": No such file or directory\n" +
                "Kalvenstoke: cannot read the icon " + art / "folder.ico" + ": is a folder\n");
  EXPECT_TRUE(package.builder.failed());
  EXPECT_EQ(package.Stream("Icon.good.ico"), "good");
}

TEST(AddIcons, DocumentWithoutIconsWritesNothing) {
  BuilderFixture package(Document(""));
  ASSERT_TRUE(package.opened);
  package.builder.AddIcons("/KALVENSTOKE/SUPPORTFILES");
  package.Commit();
  scenario::Result streams = RunProgram({"msiinfo", "streams", package.builder.paths().packagePath});
  EXPECT_EQ(streams.out.find("Icon."), std::string::npos) << streams.out;
}

}  // namespace
