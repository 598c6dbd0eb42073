// Staging into a folder of the test's own: names, exclusive creation, the
// copies' bytes and modes, and files that cannot be staged.
#include "content/file_staging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <random>

#include "base/file_hash.h"
#include "base/text.h"
#include "builder/package_builder.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"
#include "tests/builder_fixture.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

// A package of the template held open, with the staging folder, the
// directive file and the source folder in the test's own folder.
class Staging : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(package.opened);
    std::filesystem::create_directories(dir / "staging");
    std::filesystem::create_directories(dir / "src");
    builder.paths().stagingFolder = dir / "staging";
    builder.paths().directiveFilePath = dir / "app.ddf";
    builder.paths().cabinetPath = dir / "app.cab";
    builder.paths().documentFolder = dir.path();
    builder.WriteDirectiveHeader();
    fileView = OpenTableView(builder.database(), "File");
  }

  std::string Stage(const std::string& name, const std::string& folder = "") {
    return builder.StageFile(staging, fileView.get(), name, "SHORT", "Main", "", folder.empty() ? dir / "src" : folder);
  }

  // The directive file's lines after its nine header lines, as written so
  // far (the file reaches its path when the pass commits).
  std::vector<std::string> FileLines() {
    std::string text = ReadFile(builder.DirectiveFileInProgress());
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(text.substr(start, end - start));
    return std::vector<std::string>(lines.begin() + std::min<std::size_t>(9, lines.size()), lines.end());
  }

  BuilderFixture package{Document("")};
  TempDir& dir = package.dir;
  CPackageBuilder& builder = package.builder;
  FileStaging staging;
  MsiHandle fileView;
};

TEST(StagedName, SevenDigitsAtLeast) {
  EXPECT_EQ(FormatStagedName(1), "_0000001.___");
  EXPECT_EQ(FormatStagedName(1234567), "_1234567.___");
  EXPECT_EQ(FormatStagedName(12345678), "_12345678.___");
}

TEST_F(Staging, EmptyFolderNamesFromOneAndCopiesEveryByte) {
  std::string large(3 << 20, '\0');
  std::mt19937 random(7);
  for (char& c : large) c = static_cast<char>(random());
  WriteFile(dir / "src/Read Me.txt", "hello\r\n");
  WriteFile(dir / "src/big.bin", large);
  WriteFile(dir / "src/empty.dat", "");

  EXPECT_EQ(Stage("Read Me.txt"), "_0000001.___");
  EXPECT_EQ(Stage("big.bin"), "_0000002.___");
  EXPECT_EQ(Stage("empty.dat"), "_0000003.___");

  EXPECT_EQ(ReadFile(dir / "staging/_0000001.___"), "hello\r\n");
  EXPECT_EQ(ReadFile(dir / "staging/_0000002.___"), large);
  EXPECT_EQ(ReadFile(dir / "staging/_0000003.___"), "");
  for (const char* name : {"_0000001.___", "_0000002.___", "_0000003.___"}) {
    struct stat status;
    ASSERT_EQ(lstat((dir / "staging/" + name).c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode)) << name;
    EXPECT_EQ(status.st_mode & 07777, static_cast<mode_t>(0600)) << name;
  }
  EXPECT_EQ(staging.fileKeys.at("Read Me.txt"), "_0000001.___");
  EXPECT_EQ(staging.fileSequenceCounter, 4);
  fileView.reset();
  auto files = package.Table("File");
  // File, Component_, FileName, FileSize, Version, Language, Attributes, Sequence
  EXPECT_EQ(FindRow(files, "_0000001.___"), (Row{"_0000001.___", "Main", "SHORT|Read Me.txt", "7", "", "", "0", "1"}));
  EXPECT_EQ(FindRow(files, "_0000002.___"),
            (Row{"_0000002.___", "Main", "SHORT|big.bin", std::to_string(large.size()), "", "", "0", "2"}));
  EXPECT_EQ(FindRow(files, "_0000003.___"), (Row{"_0000003.___", "Main", "SHORT|empty.dat", "0", "", "", "0", "3"}));
  EXPECT_EQ(FileLines(),
            (std::vector<std::string>{Quote(dir / "staging/_0000001.___"), Quote(dir / "staging/_0000002.___"),
                                      Quote(dir / "staging/_0000003.___")}));
  EXPECT_FALSE(builder.failed());
}

// The staging folder is shared with other users: a copy of a private file
// must not become readable to them there, whatever the source's mode and
// the umask, and its owner keeps reading and writing it.
TEST_F(Staging, CopiesAreTheOwnersAloneWhateverTheSourceAndTheUmask) {
  const struct Case {
    mode_t source;
    mode_t mask;
  } cases[] = {
      {0644, 022},   // the usual source and umask
      {0600, 022},   // a private file
      {0755, 002},   // a program, a umask that shares with the group
      {0444, 000},   // read-only, nothing masked
      {0666, 0277},  // a umask that takes even the owner's write
  };
  const mode_t saved = umask(022);
  int i = 0;
  for (const Case& c : cases) {
    std::string name = "file" + std::to_string(i++);
    WriteFile(dir / "src/" + name, name);
    ASSERT_EQ(chmod((dir / "src/" + name).c_str(), c.source), 0);
    umask(c.mask);
    std::string key = Stage(name);
    umask(022);
    struct stat status;
    ASSERT_EQ(lstat((dir / "staging/" + key).c_str(), &status), 0) << name;
    EXPECT_EQ(status.st_mode & 07777, static_cast<mode_t>(0600))
        << std::oct << "source " << c.source << ", umask " << c.mask;
    EXPECT_EQ(ReadFile(dir / "staging/" + key), name);
  }
  umask(saved);
  EXPECT_FALSE(builder.failed());
}

// How each file is staged, as the file system allows: once a clone is
// refused, a private staging folder takes hard links to the user's own
// files, and a refused link falls back to a copy. A link is the source
// itself, its mode untouched; a copy is a file of its own, its owner's
// alone; either way the bytes, the names and the hashes are the same.
TEST_F(Staging, CloneThenLinkThenCopyEachAsTheFileSystemAllows) {
  struct Case {
    const char* refused;  // KALVENSTOKE_REFUSE
    mode_t folder;        // of the staging folder
    bool linked;          // whether the second file is staged as a link
  };
  const Case cases[] = {
      {"clone", 0700, true},              // a private folder: a link
      {"clone", 0755, false},             // others may look in: a copy
      {"clone", 01777, false},            // a shared temporary folder
      {"clone,link:EXDEV", 0700, false},  // the source on another file system
      {"clone,link:EPERM", 0700, false},  // links to others' files protected
      {"clone,link:EMLINK", 0700, false},
  };
  WriteFile(dir / "src/first.txt", "first file\r\n");
  WriteFile(dir / "src/second.bin", std::string(300000, 's'));
  ASSERT_EQ(chmod((dir / "src/second.bin").c_str(), 0644), 0);
  std::deque<StagedFileHash> expectedHashes;
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.refused) + ", folder " + std::to_string(c.folder));
    const std::string folder = dir / ("staging" + std::to_string(i++));
    std::filesystem::create_directory(folder);
    ASSERT_EQ(chmod(folder.c_str(), c.folder), 0);
    builder.paths().stagingFolder = folder;
    // A run of its own, but for the names: one package holds every case.
    staging.clonesRefused = false;
    staging.privateFolder = -1;
    const std::size_t hashesBefore = staging.hashes.size();
    setenv("KALVENSTOKE_REFUSE", c.refused, 1);
    const std::string firstKey = Stage("first.txt"), secondKey = Stage("second.bin");
    unsetenv("KALVENSTOKE_REFUSE");

    struct stat source, first, second;
    ASSERT_EQ(stat((dir / "src/second.bin").c_str(), &source), 0);
    ASSERT_EQ(lstat((folder + "/" + firstKey).c_str(), &first), 0);
    ASSERT_EQ(lstat((folder + "/" + secondKey).c_str(), &second), 0);
    // The file that met the refused clone is a copy.
    EXPECT_EQ(first.st_mode & 07777, static_cast<mode_t>(0600));
    EXPECT_EQ(second.st_ino == source.st_ino, c.linked);
    EXPECT_EQ(second.st_mode & 07777, static_cast<mode_t>(c.linked ? 0644 : 0600));
    EXPECT_EQ(source.st_mode & 07777, static_cast<mode_t>(0644));
    EXPECT_EQ(ReadFile(folder + "/" + firstKey), "first file\r\n");
    EXPECT_EQ(ReadFile(folder + "/" + secondKey), ReadFile(dir / "src/second.bin"));
    ASSERT_EQ(staging.hashes.size(), hashesBefore + 2);
    if (expectedHashes.empty()) expectedHashes = staging.hashes;
    for (std::size_t h = 0; h < 2; ++h) {
      EXPECT_TRUE(staging.hashes[hashesBefore + h].made);
      EXPECT_EQ(staging.hashes[hashesBefore + h].hash, expectedHashes[h].hash);
    }
  }
  EXPECT_EQ(expectedHashes[0].hash, HashBytes("first file\r\n"));
  EXPECT_EQ(expectedHashes[1].hash, HashBytes(std::string(300000, 's')));
  EXPECT_FALSE(builder.failed());
}

// A source of another user could change after the pass without our
// knowing: it is copied, never linked.
TEST_F(Staging, AnotherUsersFileIsCopiedNotLinked) {
  WriteFile(dir / "src/theirs.txt", "theirs");
  if (chown((dir / "src/theirs.txt").c_str(), geteuid() == 0 ? 1 : geteuid() + 1, static_cast<gid_t>(-1)) != 0)
    GTEST_SKIP() << "cannot give a file to another user here";
  ASSERT_EQ(chmod((dir / "staging").c_str(), 0700), 0);
  WriteFile(dir / "src/mine.txt", "mine");
  setenv("KALVENSTOKE_REFUSE", "clone", 1);
  Stage("mine.txt");  // meets the refused clone
  const std::string linked = Stage("mine.txt");
  const std::string key = Stage("theirs.txt");
  unsetenv("KALVENSTOKE_REFUSE");
  struct stat source, staged;
  ASSERT_EQ(stat((dir / "src/theirs.txt").c_str(), &source), 0);
  ASSERT_EQ(lstat((dir / "staging/" + key).c_str(), &staged), 0);
  EXPECT_NE(staged.st_ino, source.st_ino);
  EXPECT_EQ(staged.st_uid, geteuid());
  ASSERT_EQ(stat((dir / "src/mine.txt").c_str(), &source), 0);
  ASSERT_EQ(lstat((dir / "staging/" + linked).c_str(), &staged), 0);
  EXPECT_EQ(staged.st_ino, source.st_ino);  // the user's own file next to it was linked
  EXPECT_EQ(ReadFile(dir / "staging/" + key), "theirs");
}

// A second link to a source would move the change time that the first
// link's look after its read saw: a source is linked once, copied after.
// The last look passes an untouched source and refuses one written since,
// even with its size and modification time kept.
TEST_F(Staging, ASourceIsLinkedOnceAndItsLinkLookedAtBeforeTheCommit) {
  ASSERT_EQ(chmod((dir / "staging").c_str(), 0700), 0);
  const std::string source = dir / "src/twice.txt";
  WriteFile(source, "staged twice");
  setenv("KALVENSTOKE_REFUSE", "clone", 1);
  Stage("twice.txt");  // meets the refused clone
  const std::string linked = Stage("twice.txt"), copied = Stage("twice.txt");
  unsetenv("KALVENSTOKE_REFUSE");
  struct stat original, first, second;
  ASSERT_EQ(stat(source.c_str(), &original), 0);
  ASSERT_EQ(lstat((dir / "staging/" + linked).c_str(), &first), 0);
  ASSERT_EQ(lstat((dir / "staging/" + copied).c_str(), &second), 0);
  EXPECT_EQ(first.st_ino, original.st_ino);
  EXPECT_NE(second.st_ino, original.st_ino);
  builder.CheckStagedLinks(staging);
  EXPECT_FALSE(builder.failed());

  WriteFile(source, "STAGED TWICE");
  const timespec times[2] = {original.st_atim, original.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
  builder.CheckStagedLinks(staging);
  EXPECT_TRUE(builder.failed());
}

TEST_F(Staging, TakenNamesAreSkippedAndNeverWrittenThrough) {
  WriteFile(dir / "src/a.txt", "new copy");
  WriteFile(dir / "staging/_0000001.___", "earlier run");
  std::filesystem::create_directory(dir / "staging/_0000002.___");
  // A link planted at the next names, one dangling, one to a file of the
  // victim's: neither may be followed.
  ASSERT_EQ(symlink((dir / "victim").c_str(), (dir / "staging/_0000003.___").c_str()), 0);
  WriteFile(dir / "kept", "kept");
  ASSERT_EQ(symlink((dir / "kept").c_str(), (dir / "staging/_0000004.___").c_str()), 0);

  EXPECT_EQ(Stage("a.txt"), "_0000005.___");
  EXPECT_EQ(ReadFile(dir / "staging/_0000005.___"), "new copy");
  EXPECT_EQ(ReadFile(dir / "staging/_0000001.___"), "earlier run");
  EXPECT_FALSE(Exists(dir / "victim"));
  EXPECT_EQ(ReadFile(dir / "kept"), "kept");
  // The sequence number is the run's own, whatever names were skipped.
  EXPECT_EQ(staging.fileSequenceCounter, 2);

  // Within a run a number is never formed twice, not even once it is free.
  std::filesystem::remove(dir / "staging/_0000001.___");
  EXPECT_EQ(Stage("a.txt"), "_0000006.___");
  EXPECT_FALSE(builder.failed());
}

TEST_F(Staging, SearchGoesOnPastAThousandTakenNames) {
  for (int i = 1; i <= 1500; ++i) WriteFile(dir / "staging/" + FormatStagedName(i), "");
  WriteFile(dir / "src/a.txt", "a");
  EXPECT_EQ(Stage("a.txt"), "_0001501.___");
  EXPECT_EQ(ReadFile(dir / "staging/_0001501.___"), "a");
}

TEST_F(Staging, UnreadableSourceLeavesNoCopyButKeepsItsEntries) {
  // Only a regular file is copied: a FIFO would hold the build forever and
  // a device like /dev/zero could fill the staging folder (/dev/null stands
  // for it here, harmless should the check ever go).
  std::filesystem::create_directory(dir / "src/folder.txt");
  ASSERT_EQ(mkfifo((dir / "src/pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/null", (dir / "src/device.bin").c_str()), 0);
  const std::pair<const char*, const char*> cases[] = {
      {"missing.txt", "No such file or directory"},
      {"folder.txt", "is a folder"},
      {"pipe", "is not a regular file"},
      {"device.bin", "is not a regular file"},
  };
  int sequence = staging.fileSequenceCounter;
  for (const auto& [name, reason] : cases) {
    testing::internal::CaptureStderr();
    std::string key = Stage(name);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Kalvenstoke: cannot stage " + dir / "src/" + name + ": " + reason + "\n");
    EXPECT_EQ(key, FormatStagedName(sequence)) << name;
    EXPECT_FALSE(Exists(dir / "staging/" + key)) << name;
    EXPECT_EQ(staging.fileKeys.at(name), key);
    EXPECT_EQ(staging.fileSequenceCounter, ++sequence);
  }
  EXPECT_TRUE(builder.failed());
  EXPECT_EQ(FileLines().size(), std::size(cases));
}

TEST_F(Staging, MissingStagingFolderIsReportedOncePerFile) {
  builder.paths().stagingFolder = dir / "no such folder";
  WriteFile(dir / "src/a.txt", "a");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Stage("a.txt"), "_0000001.___");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Kalvenstoke: cannot stage " + dir / "src/a.txt as " +
                     dir / "no such folder/_0000001.___: No such file or directory\n");
  EXPECT_EQ(staging.stagedNameCounter, 2);
  EXPECT_TRUE(builder.failed());
}

TEST_F(Staging, CopiesOnWorkersKeepNamesAndReportFailuresInOrder) {
  // More files than the workers take at once, of sizes that finish out of
  // order: every third is missing, and a large one comes before small ones.
  std::vector<std::string> names, expected;
  std::string large(4 << 20, 'L');
  for (int i = 0; i < 60; ++i) {
    std::string name = Concatenate({"f", std::to_string(i), ".bin"});
    names.push_back(name);
    if (i % 3 == 1) {
      expected.push_back("Kalvenstoke: cannot stage " + dir / "src/" + name + ": No such file or directory\n");
      continue;
    }
    WriteFile(dir / "src/" + name, i == 0 ? large : name + std::string(static_cast<std::size_t>(i) * 100, 'x'));
  }
  testing::internal::CaptureStderr();
  std::vector<std::string> keys;
  {
    CPackageBuilder::ParallelStaging staging(builder);
    CPackageBuilder::ParallelStaging nested(builder);  // leaves the outer one in charge
    for (const std::string& name : names) keys.push_back(Stage(name));
  }
  std::string err = testing::internal::GetCapturedStderr();
  std::string expectedErr;
  for (const std::string& line : expected) expectedErr += line;
  EXPECT_EQ(err, expectedErr);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(keys[i], FormatStagedName(static_cast<int>(i) + 1));
    if (i % 3 == 1)
      EXPECT_FALSE(Exists(dir / "staging/" + keys[i])) << names[i];
    else
      EXPECT_EQ(ReadFile(dir / "staging/" + keys[i]), ReadFile(dir / "src/" + names[i])) << names[i];
  }
  EXPECT_EQ(FileLines().size(), names.size());
  EXPECT_TRUE(builder.failed());
}

TEST_F(Staging, EachFileFromItsFolderTheLaterOfANameInTheTable) {
  WriteFile(dir / "src/x.ttf", "from the walk");
  WriteFile(dir / "fonts/x.ttf", "from the fonts folder");
  EXPECT_EQ(ReadFile(dir / "staging/" + Stage("x.ttf")), "from the walk");
  EXPECT_EQ(ReadFile(dir / "staging/" + Stage("x.ttf", dir / "fonts")), "from the fonts folder");
  // A later file of the same long name takes over the table's entry.
  EXPECT_EQ(staging.fileKeys.at("x.ttf"), "_0000002.___");
}

// A File row that cannot be written would leave a staged copy that no row
// installs: the pass fails, naming the file.
TEST_F(Staging, FileRowThatCannotBeWrittenFailsThePass) {
  WriteFile(dir / "src/tool.exe", "tool");
  fileView.reset();  // no view: every insert is refused
  testing::internal::CaptureStderr();
  EXPECT_EQ(Stage("tool.exe"), "_0000001.___");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Kalvenstoke: " + builder.paths().packagePath + ": cannot write the File row of " +
                     dir / "src/tool.exe (_0000001.___)\n");
  EXPECT_TRUE(builder.failed());
}

}  // namespace
