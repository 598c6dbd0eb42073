#include "base/file_version.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "base/file_descriptor.h"
#include "tests/cross_program.h"
#include "tests/scenario.h"

namespace {

using scenario::ReadFile;

FileVersion ReadFromFile(const std::string& path) {
  FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_GE(file.get(), 0) << path;
  return ReadFileVersion(file.get());
}

TEST(FileVersion, ReadOutOfRealImagesAndNothingElse) {
  REQUIRE_CROSS_COMPILER();
  scenario::TempDir dir;
  ASSERT_EQ(scenario::CrossBuildProgram(dir.path(), "two.exe", {"2.5.300.4001", {{1033, 1200}, {1031, 1252}}}), "");
  ASSERT_EQ(scenario::CrossBuildProgram(dir.path(), "neutral.exe", {"65535.0.65535.7", {{0, 1200}}}), "");
  ASSERT_EQ(scenario::CrossBuildProgram(dir.path(), "untranslated.exe", {"1.0.0.0", {}}), "");
  ASSERT_EQ(scenario::CrossBuildPlainProgram(dir.path(), "plain.exe"), "");
  scenario::WriteFile(dir / "notes.txt", "MZ is how this text starts, and nothing more\r\n");
  scenario::WriteFile(dir / "empty", "");
  struct Case {
    const char* file;
    FileVersion expected;
  } const cases[] = {
      {"two.exe", {"2.5.300.4001", "1033,1031"}},
      {"neutral.exe", {"65535.0.65535.7", "0"}},
      {"untranslated.exe", {"1.0.0.0", ""}},
      {"plain.exe", {"", ""}},  // a program without any resource
      {"notes.txt", {"", ""}},
      {"empty", {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    FileVersion fromFile = ReadFromFile(dir / c.file);
    EXPECT_EQ(fromFile.version, c.expected.version);
    EXPECT_EQ(fromFile.language, c.expected.language);
    FileVersion fromBytes = ReadFileVersionBytes(ReadFile(dir / c.file));
    EXPECT_EQ(fromBytes.version, c.expected.version);
    EXPECT_EQ(fromBytes.language, c.expected.language);
  }
}

// Every cut of a real image, and every byte of it spoilt in turn: the
// reader answers each, with the version it states or none, never reading
// outside what it holds (the sanitizers' build watches that).
TEST(FileVersion, DamagedImagesAnswerWithoutReadingOutside) {
  REQUIRE_CROSS_COMPILER();
  scenario::TempDir dir;
  ASSERT_EQ(scenario::CrossBuildProgram(dir.path(), "app.exe", {"3.1.4.1", {{1049, 1251}}}), "");
  const std::string image = ReadFile(dir / "app.exe");
  for (std::size_t size = 0; size < image.size(); ++size) {
    FileVersion cut = ReadFileVersionBytes(std::string_view(image).substr(0, size));
    if (!cut.version.empty()) {
      EXPECT_EQ(cut.version, "3.1.4.1") << "cut at " << size;
    }
  }
  // Where a cut file is read through its descriptor, the reads past its
  // end fail as the byte reader's do.
  scenario::WriteFile(dir / "cut.exe", image.substr(0, image.size() / 2));
  EXPECT_EQ(ReadFromFile(dir / "cut.exe").version, ReadFileVersionBytes(image.substr(0, image.size() / 2)).version);
  for (unsigned char spoilt : {0x00, 0xff, 0x7f}) {
    std::string damaged = image;
    for (std::size_t at = 0; at < image.size(); ++at) {
      const char kept = damaged[at];
      damaged[at] = static_cast<char>(spoilt);
      FileVersion read = ReadFileVersionBytes(damaged);
      (void)read;
      damaged[at] = kept;
    }
  }
  EXPECT_EQ(ReadFileVersionBytes(image).version, "3.1.4.1");
  EXPECT_EQ(ReadFileVersionBytes(image).language, "1049");
}

}  // namespace
