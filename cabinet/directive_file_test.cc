// The cabinet directive file's exact bytes, and what happens when it cannot
// be written.
#include <gtest/gtest.h>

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
  EXPECT_EQ(ReadFile(builder.paths().directiveFilePath), kHeader);
  builder.AppendDirectiveLine("/tmp/_0000001.___");
  builder.AppendDirectiveLine("/tmp/a b/_0000002.___");
  EXPECT_EQ(ReadFile(builder.paths().directiveFilePath),
            std::string(kHeader) + "\"/tmp/_0000001.___\"\r\n\"/tmp/a b/_0000002.___\"\r\n");
  // Narrow text goes out byte for byte, with no byte order mark anywhere.
  builder.AppendDirectiveLine("/tmp/Müller/_0000003.___");
  EXPECT_EQ(ReadFile(builder.paths().directiveFilePath), std::string(kHeader) +
                                                             "\"/tmp/_0000001.___\"\r\n\"/tmp/a b/_0000002.___\"\r\n"
                                                             "\"/tmp/M\xC3\xBCller/_0000003.___\"\r\n");
  EXPECT_FALSE(builder.failed());
}

TEST_F(DirectiveFile, ANewHeaderEmptiesTheFile) {
  WriteFile(builder.paths().directiveFilePath,
            std::string(kHeader) + "\"/tmp/_0000001.___\"\r\n" + std::string(5000, 'x'));
  builder.WriteDirectiveHeader();
  EXPECT_EQ(ReadFile(builder.paths().directiveFilePath), kHeader);
}

TEST_F(DirectiveFile, TheFirstLossIsReportedOnce) {
  // A folder where the file should be: neither the header nor any line can
  // be written.
  std::filesystem::create_directory(builder.paths().directiveFilePath);
  testing::internal::CaptureStderr();
  builder.WriteDirectiveHeader();
  builder.AppendDirectiveLine("/tmp/_0000001.___");
  builder.AppendDirectiveLine("/tmp/_0000002.___");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kalvenstoke: cannot write the cabinet directive file " +
                                                        builder.paths().directiveFilePath + ": Is a directory\n");
  EXPECT_TRUE(builder.failed());
}

TEST_F(DirectiveFile, ALineWithoutItsFileIsLostAndReported) {
  builder.WriteDirectiveHeader();
  std::filesystem::remove(builder.paths().directiveFilePath);
  testing::internal::CaptureStderr();
  builder.AppendDirectiveLine("/tmp/_0000001.___");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kalvenstoke: cannot write the cabinet directive file " +
                                                        builder.paths().directiveFilePath +
                                                        ": No such file or directory\n");
  // Lines never create the file: a headerless list would be no directive file.
  EXPECT_FALSE(Exists(builder.paths().directiveFilePath));
  EXPECT_TRUE(builder.failed());
}

}  // namespace
