// The cabinet directive file's exact bytes, and what happens when it cannot
// be written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "builder/package_builder.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

const char kHeader[] =
    ".OPTION EXPLICIT\r\n"
    "\r\n"
    ".Set CabinetName1=my setup.cab\r\n"
    ".Set DiskDirectoryTemplate=/proj/dir\r\n"
    ".Set CompressionType=MSZIP\r\n"
    ".Set Cabinet=on\r\n"
    ".Set Compress=on\r\n"
    ".Set MaxDiskSize=0\r\n"
    "\r\n";

class DirectiveFile : public testing::Test {
 protected:
  void SetUp() override {
    builder.paths().directiveFilePath = dir / "my setup.ddf";
    builder.paths().cabinetPath = "/proj/dir/my setup.cab";
    builder.paths().documentFolder = "/proj/dir";
  }
  TempDir dir;
  CPackageBuilder builder;
};

TEST_F(DirectiveFile, HeaderThenOneQuotedLinePerCopy) {
  builder.WriteDirectiveHeader();
  builder.AppendDirectiveLine("/tmp/_0000001.___");
  builder.AppendDirectiveLine("/tmp/a b/_0000002.___");
  // Narrow text goes out byte for byte, with no byte order mark anywhere.
  builder.AppendDirectiveLine("/tmp/Müller/_0000003.___");
  const std::string expected = std::string(kHeader) +
                               "\"/tmp/_0000001.___\"\r\n\"/tmp/a b/_0000002.___\"\r\n"
                               "\"/tmp/M\xC3\xBCller/_0000003.___\"\r\n";
  // Each line is in the file as soon as it is appended, but the file
  // reaches its path only once the pass is done.
  EXPECT_EQ(ReadFile(builder.DirectiveFileInProgress()), expected);
  EXPECT_FALSE(Exists(builder.paths().directiveFilePath));
  builder.FinishDirectiveFile();
  EXPECT_EQ(ReadFile(builder.paths().directiveFilePath), expected);
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"my setup.ddf"});
  EXPECT_FALSE(builder.failed());
}

TEST_F(DirectiveFile, AFinishedPassReplacesTheFileAFailedOneLeavesIt) {
  const std::string earlier = std::string(kHeader) + "\"/tmp/_0000001.___\"\r\n" + std::string(5000, 'x');
  WriteFile(builder.paths().directiveFilePath, earlier);
  builder.WriteDirectiveHeader();
  EXPECT_EQ(ReadFile(builder.paths().directiveFilePath), earlier);
  builder.FinishDirectiveFile();
  EXPECT_EQ(ReadFile(builder.paths().directiveFilePath), kHeader);

  CPackageBuilder failing;
  failing.paths() = builder.paths();
  failing.WriteDirectiveHeader();
  failing.AppendDirectiveLine("/tmp/_0000009.___");
  testing::internal::CaptureStderr();
  failing.ReportFailure("a step failed");
  testing::internal::GetCapturedStderr();
  failing.FinishDirectiveFile();
  EXPECT_EQ(ReadFile(builder.paths().directiveFilePath), kHeader);
  // Nor does its work folder stay.
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"my setup.ddf"});
}

// Another user of a shared folder may put a link at the path, before the
// pass or while it runs: the pass replaces the link and writes nothing
// through it.
TEST_F(DirectiveFile, ALinkAtThePathIsReplacedNeverWrittenThrough) {
  const std::string victim = dir / "victim";
  std::filesystem::create_directories(dir / "victim folder");
  const struct Case {
    const char* what;
    std::string target;
    bool plantedDuringThePass;
  } cases[] = {
      {"to a file, before the pass", victim, false},
      {"to a file, during the pass", victim, true},
      {"dangling", dir / "nothing here", false},
      {"to a folder", dir / "victim folder", false},
  };
  for (const Case& c : cases) {
    WriteFile(victim, "the victim's bytes");
    std::filesystem::remove(builder.paths().directiveFilePath);
    CPackageBuilder pass;
    pass.paths() = builder.paths();
    auto plant = [&] { ASSERT_EQ(symlink(c.target.c_str(), pass.paths().directiveFilePath.c_str()), 0); };
    if (!c.plantedDuringThePass) plant();
    pass.WriteDirectiveHeader();
    pass.AppendDirectiveLine("/tmp/_0000001.___");
    if (c.plantedDuringThePass) plant();
    pass.AppendDirectiveLine("/tmp/_0000002.___");
    pass.FinishDirectiveFile();
    EXPECT_FALSE(pass.failed()) << c.what;
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(pass.paths().directiveFilePath)))
        << c.what;
    EXPECT_EQ(ReadFile(pass.paths().directiveFilePath),
              std::string(kHeader) + "\"/tmp/_0000001.___\"\r\n\"/tmp/_0000002.___\"\r\n")
        << c.what;
    EXPECT_EQ(ReadFile(victim), "the victim's bytes") << c.what;
    EXPECT_TRUE(std::filesystem::is_empty(dir / "victim folder")) << c.what;
    EXPECT_FALSE(Exists(dir / "nothing here")) << c.what;
  }
}

TEST_F(DirectiveFile, TheFirstLossIsReportedOnce) {
  // A folder where the file should be: it could never be renamed there, so
  // neither the header nor any line is written.
  std::filesystem::create_directory(builder.paths().directiveFilePath);
  testing::internal::CaptureStderr();
  builder.WriteDirectiveHeader();
  builder.AppendDirectiveLine("/tmp/_0000001.___");
  builder.AppendDirectiveLine("/tmp/_0000002.___");
  builder.FinishDirectiveFile();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kalvenstoke: cannot write the cabinet directive file " +
                                                        builder.paths().directiveFilePath + ": Is a directory\n");
  EXPECT_TRUE(builder.failed());
  EXPECT_TRUE(std::filesystem::is_empty(builder.paths().directiveFilePath));
}

TEST_F(DirectiveFile, LinesWithoutAHeaderAreLostAndReported) {
  testing::internal::CaptureStderr();
  builder.AppendDirectiveLine("/tmp/_0000001.___");
  builder.FinishDirectiveFile();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kalvenstoke: cannot write the cabinet directive file " +
                                                        builder.paths().directiveFilePath +
                                                        ": its header was never written\n");
  // Lines never create the file: a headerless list would be no directive file.
  EXPECT_FALSE(Exists(builder.paths().directiveFilePath));
  EXPECT_TRUE(builder.failed());
}

}  // namespace
