// The cabinet maker run as build scripts run it, `makecab /F dir/app.ddf`,
// its cabinets read back with cabextract.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/cabinet_scenario.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

Result RunMakecab(const std::string& directiveFile, const std::vector<std::string>& environment = {}) {
  return RunProgram({BuildDir() + "/makecab", "/F", directiveFile}, environment);
}

// The bytes of a cabinet made from the files, as an earlier run leaves one.
std::string CabinetOf(const TempDir& dir, const std::vector<std::string>& files) {
  WriteFile(dir / "earlier/earlier.ddf", DirectiveFileText("earlier.cab", dir / "earlier", files));
  EXPECT_EQ(RunMakecab(dir / "earlier/earlier.ddf").status, 0);
  std::string cabinet = ReadFile(dir / "earlier/earlier.cab");
  EXPECT_EQ(cabinet.substr(0, 4), "MSCF");
  return cabinet;
}

// Staged copies of several kinds, as a build pass leaves them.
struct StagedFiles {
  explicit StagedFiles(const TempDir& dir) {
    Add(dir / "stage/_0000001.___", NoiseBytes(3 << 20, 1));  // more than one 32 KiB block, incompressible
    std::string text;
    for (int i = 0; i < 50000; ++i) text += "line " + std::to_string(i) + "\r\n";
    Add(dir / "stage/_0000002.___", text);
    Add(dir / "stage/_0000003.___", "");
    Add(dir / "stage dir/_0000004.___", "in a folder with a blank");
  }
  void Add(const std::string& path, const std::string& bytes) {
    WriteFile(path, bytes);
    paths.push_back(path);
    contents.push_back(bytes);
  }
  std::vector<std::string> paths, contents;
  const std::vector<std::string> names{"_0000001.___", "_0000002.___", "_0000003.___", "_0000004.___"};
};

TEST(Makecab, PacksEveryListedFileUnderItsOwnName) {
  for (const char* compression : {"MSZIP", "NONE"}) {
    TempDir dir;
    StagedFiles staged(dir);
    WriteFile(dir / "proj/app.ddf", DirectiveFileText("app.cab", dir / "proj", staged.paths, compression));

    scenario::Result run = RunMakecab(dir / "proj/app.ddf");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    CabinetListing listing = ListCabinet(dir / "proj/app.cab");
    EXPECT_TRUE(listing.ok) << compression;
    EXPECT_EQ(listing.names, staged.names) << compression;

    ASSERT_TRUE(ExtractCabinet(dir / "proj/app.cab", dir / "out"));
    for (std::size_t i = 0; i < staged.names.size(); ++i)
      EXPECT_TRUE(ReadFile(dir / ("out/" + staged.names[i])) == staged.contents[i]) << staged.names[i];
    EXPECT_EQ(PartialFiles(dir / "proj"), std::vector<std::string>{});
  }
}

TEST(Makecab, NamesGivenInTheDirectiveFile) {
  TempDir dir;
  WriteFile(dir / "src/a.txt", "alpha");
  WriteFile(dir / "src/b.txt", "beta");
  WriteFile(dir / "app.ddf", ".Set CabinetName1=app.cab\n.Set DiskDirectoryTemplate=" + dir.path() + "\n\"" +
                                 (dir / "src/a.txt") + "\" \"Read Me.txt\"\n\"" + (dir / "src/b.txt") +
                                 "\" Müller.txt\n");
  scenario::Result run = RunMakecab(dir / "app.ddf");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ListCabinet(dir / "app.cab").names, (std::vector<std::string>{"Read Me.txt", "Müller.txt"}));
  ASSERT_TRUE(ExtractCabinet(dir / "app.cab", dir / "out"));
  EXPECT_EQ(ReadFile(dir / "out/Read Me.txt"), "alpha");
  EXPECT_EQ(ReadFile(dir / "out/Müller.txt"), "beta");
}

TEST(Makecab, SameFilesGiveTheSameBytes) {
  TempDir dir;
  StagedFiles staged(dir);
  WriteFile(dir / "app.ddf", DirectiveFileText("app.cab", dir.path(), staged.paths));
  ASSERT_EQ(RunMakecab(dir / "app.ddf").status, 0);
  std::string first = ReadFile(dir / "app.cab");
  EXPECT_EQ(ListCabinet(dir / "app.cab").times[0], "01.01.1980 00:00:00");

  // Copies made at another time, packed in another time zone.
  for (const std::string& path : staged.paths)
    ASSERT_EQ(RunProgram({"touch", "-d", "2001-02-03 04:05:06", path}).status, 0);
  ASSERT_EQ(RunMakecab(dir / "app.ddf", {"TZ=Asia/Tokyo"}).status, 0);
  EXPECT_TRUE(ReadFile(dir / "app.cab") == first);

  // A build that fixes its own time.
  ASSERT_EQ(RunMakecab(dir / "app.ddf", {"SOURCE_DATE_EPOCH=1700000000"}).status, 0);
  EXPECT_EQ(ListCabinet(dir / "app.cab").times[0], "14.11.2023 22:13:20");
}

// Input of several folders (a new one every few megabytes), compressed on
// one thread and on every core: the same bytes, the same files under the
// same names, and a checksum on every block that cabextract accepts.
TEST(Makecab, SeveralFoldersTheSameBytesForAnyNumberOfThreads) {
  TempDir dir;
  StagedFiles staged(dir);
  std::string text;
  for (int i = 0; text.size() < (5u << 20); ++i) text += "entry " + std::to_string(i * 7919 % 100003) + " of many\r\n";
  staged.Add(dir / "stage/_0000005.___", text);                    // ends the first folder
  staged.Add(dir / "stage/_0000006.___", NoiseBytes(4 << 20, 2));  // starts the second
  staged.Add(dir / "stage/_0000007.___", "");                      // an empty file stays in it
  std::vector<std::string> names = staged.names;
  for (const char* name : {"_0000005.___", "_0000006.___", "_0000007.___"}) names.push_back(name);
  std::string ddf = DirectiveFileText("app.cab", dir.path(), staged.paths);
  std::string cabinet;
  for (const char* threads : {"1", "0", "3", "16"}) {
    WriteFile(dir / "app.ddf", ".Set CompressionThreads=" + std::string(threads) + "\r\n" + ddf);
    scenario::Result run = RunMakecab(dir / "app.ddf");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string bytes = ReadFile(dir / "app.cab");
    if (cabinet.empty()) {
      cabinet = bytes;
      ASSERT_GE(cabinet.size(), 28u);
      EXPECT_EQ(static_cast<unsigned char>(cabinet[26]) | static_cast<unsigned char>(cabinet[27]) << 8, 2) << "folders";
    }
    EXPECT_TRUE(bytes == cabinet) << threads << " threads";
  }
  EXPECT_EQ(RunProgram({"cabextract", "-t", dir / "app.cab"}).status, 0);
  EXPECT_EQ(ListCabinet(dir / "app.cab").names, names);
  ASSERT_TRUE(ExtractCabinet(dir / "app.cab", dir / "out"));
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_TRUE(ReadFile(dir / ("out/" + names[i])) == staged.contents[i]) << names[i];

  WriteFile(dir / "app.ddf", ".Set CompressionThreads=many\r\n" + ddf);
  scenario::Result refused = RunMakecab(dir / "app.ddf");
  EXPECT_EQ(refused.err, "makecab: " + (dir / "app.ddf") +
                             ":1: CompressionThreads=many must be a number of threads from 0 to 1024\n");
}

TEST(Makecab, FailuresGiveOneLineAndLeaveNoCabinet) {
  TempDir dir;
  WriteFile(dir / "ok.txt", "fine");
  std::string earlierCabinet = CabinetOf(dir, {dir / "ok.txt"});
  ASSERT_EQ(mkdir((dir / "a folder").c_str(), 0755), 0);
  std::string header = DirectiveFileText("app.cab", dir.path(), {});  // lines 1-9
  std::string okLine = "\"" + (dir / "ok.txt") + "\"\r\n";
  struct Case {
    std::string lines;  // from line 10 on
    std::string error;  // after "makecab: <ddf>:"
  } cases[] = {
      {okLine + "\"" + (dir / "missing.txt") + "\"\r\n",
       "11: cannot read \"" + (dir / "missing.txt") + "\": No such file or directory"},
      {okLine + "\"" + (dir / "a folder") + "\"\r\n", "11: cannot read \"" + (dir / "a folder") + "\": is a folder"},
      {okLine + ".New Cabinet\r\n", "11: the last cabinet holds no file"},
      {".Set Custom=1\r\n" + okLine, "10: variable Custom is used without .Define under .OPTION EXPLICIT"},
      {"\r\n.Set CompressionType=LZX:21\r\n" + okLine,
       "11: compression type \"LZX:21\" cannot be made; use MSZIP, LZX or NONE"},
      {"", " the directive file names no file to pack"},
      {"; the files come later\r\n\r\n", " the directive file names no file to pack"},
      {".Set CabinetName1=app.cab \r\n" + okLine,
       "10: CabinetName1 \"app.cab \" ends in a blank, which a file name cannot"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  if (geteuid() != 0) {  // root reads a file whatever its mode
    WriteFile(dir / "locked.txt", "secret");
    chmod((dir / "locked.txt").c_str(), 0);
    all.push_back({okLine + "\"" + (dir / "locked.txt") + "\"\r\n",
                   "11: cannot read \"" + (dir / "locked.txt") + "\": Permission denied"});
  }
  for (const Case& c : all) {
    WriteFile(dir / "app.cab", earlierCabinet);
    WriteFile(dir / "app.ddf", header + c.lines);
    scenario::Result run = RunMakecab(dir / "app.ddf");
    EXPECT_EQ(run.status, 1) << c.error;
    EXPECT_EQ(run.err, "makecab: " + (dir / "app.ddf") + ":" + c.error + "\n");
    EXPECT_FALSE(Exists(dir / "app.cab")) << c.error;
    EXPECT_EQ(PartialFiles(dir.path()), std::vector<std::string>{}) << c.error;
  }
}

// A failed run removes an earlier cabinet at its target, but a file there
// that is no cabinet is someone's own, named by mistake: it stays as it was,
// and nothing is written over it.
TEST(Makecab, FailureLeavesAFileThatIsNoCabinet) {
  TempDir dir;
  WriteFile(dir / "ok.txt", "fine");
  std::string header = ".Set CabinetName1=notes.doc\r\n.Set DiskDirectoryTemplate=" + dir.path() + "\r\n";
  std::string okLine = "\"" + (dir / "ok.txt") + "\"\r\n";
  const std::string failures[] = {
      okLine + ".New Cabinet\r\n",                       // the directive file is at fault
      okLine + "\"" + (dir / "missing.txt") + "\"\r\n",  // a listed file is
  };
  const std::string targets[] = {"precious notes", "MSC", "", "MSCX" + CabinetOf(dir, {dir / "ok.txt"})};
  for (const std::string& failure : failures) {
    for (const std::string& target : targets) {
      WriteFile(dir / "notes.doc", target);
      WriteFile(dir / "app.ddf", header + failure);
      scenario::Result run = RunMakecab(dir / "app.ddf");
      EXPECT_EQ(run.status, 1) << failure;
      ASSERT_TRUE(Exists(dir / "notes.doc")) << failure;
      EXPECT_EQ(ReadFile(dir / "notes.doc"), target) << failure;
      EXPECT_EQ(PartialFiles(dir.path()), std::vector<std::string>{}) << failure;
    }
    // An earlier cabinet there goes.
    WriteFile(dir / "notes.doc", CabinetOf(dir, {dir / "ok.txt"}));
    EXPECT_EQ(RunMakecab(dir / "app.ddf").status, 1);
    EXPECT_FALSE(Exists(dir / "notes.doc")) << failure;
  }
}

// ".New Cabinet" splits the files over a set of cabinets, each a cabinet of
// its own; a failure anywhere leaves none of the set, old or new.
TEST(Makecab, ASetOfCabinets) {
  TempDir dir;
  StagedFiles staged(dir);
  std::string text = DirectiveFileText("app.cab", dir / "proj", {staged.paths[0], staged.paths[1]});
  text +=
      ".Set CabinetName2=app2.cab\r\n.New Cabinet\r\n\"" + staged.paths[2] + "\"\r\n\"" + staged.paths[3] + "\"\r\n";
  WriteFile(dir / "proj/app.ddf", text);
  scenario::Result run = RunMakecab(dir / "proj/app.ddf");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ListCabinet(dir / "proj/app.cab").names, (std::vector<std::string>{"_0000001.___", "_0000002.___"}));
  EXPECT_EQ(ListCabinet(dir / "proj/app2.cab").names, (std::vector<std::string>{"_0000003.___", "_0000004.___"}));
  ASSERT_TRUE(ExtractCabinet(dir / "proj/app2.cab", dir / "out"));
  EXPECT_EQ(ReadFile(dir / "out/_0000004.___"), staged.contents[3]);

  // The second cabinet's file is gone: neither cabinet stays.
  WriteFile(dir / "proj/app.ddf", text + "\"" + (dir / "missing.txt") + "\"\r\n");
  run = RunMakecab(dir / "proj/app.ddf");
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(Exists(dir / "proj/app.cab"));
  EXPECT_FALSE(Exists(dir / "proj/app2.cab"));
  EXPECT_EQ(PartialFiles(dir / "proj"), std::vector<std::string>{});
}

TEST(Makecab, CabinetThatCannotBeWritten) {
  TempDir dir;
  WriteFile(dir / "ok.txt", "fine");
  WriteFile(dir / "app.ddf", DirectiveFileText("app.cab", dir / "no such folder", {dir / "ok.txt"}));
  scenario::Result run = RunMakecab(dir / "app.ddf");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("makecab: " + (dir / "app.ddf") + ": cannot write the cabinet \"" +
                              (dir / "no such folder/app.cab") + "\": ",
                          0),
            0u)
      << run.err;
}

// A source that is no regular file is refused with its line, at once: a
// FIFO that no one writes and a device that never ends would otherwise
// hold the maker forever. The run is killed after 20 s, so that such a
// fault fails the test instead of hanging it.
TEST(Makecab, SourcesThatAreNoRegularFileAreRefusedAtOnce) {
  TempDir dir;
  WriteFile(dir / "ok.txt", "fine");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
  ASSERT_EQ(symlink((dir / "fifo").c_str(), (dir / "link to fifo").c_str()), 0);
  const std::string header = DirectiveFileText("app.cab", dir.path(), {dir / "ok.txt"});  // ok.txt on line 10
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {dir / "fifo", "is not a regular file"},        {dir / "link to fifo", "is not a regular file"},
      {"/dev/zero", "is not a regular file"},         {"/dev/null", "is not a regular file"},
      {"/dev/tty", ""},  // not a regular file, or no terminal at all: never read
      {dir / "folder", "is a folder"},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "app.ddf", header + "\"" + c.path + "\"\r\n");
    scenario::Result run = RunProgram({"timeout", "-s", "KILL", "20", BuildDir() + "/makecab", "/F", dir / "app.ddf"});
    EXPECT_EQ(run.status, 1) << c.path;
    const std::string start = "makecab: " + (dir / "app.ddf") + ":11: cannot read \"" + c.path + "\": ";
    EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
    if (!c.reason.empty()) {
      EXPECT_EQ(run.err, start + c.reason + "\n");
    }
    EXPECT_FALSE(Exists(dir / "app.cab")) << c.path;
    EXPECT_EQ(PartialFiles(dir.path()), std::vector<std::string>{}) << c.path;
  }
}

// Waits for the process to end, at most 20 s (then it is killed); answers
// its exit status, or -1 when it had to be killed or did not exit.
int WaitAtMost20Seconds(pid_t pid) {
  int status = 0;
  for (int tick = 0; tick < 200; ++tick) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usleep(100 * 1000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// A source swapped for a FIFO or another file after the maker checked it:
// the maker packs the file it checked, from the descriptor it checked,
// and never opens the new one. With fewer descriptors than sources (the
// hard limit of a small machine), a source it could not hold is opened
// again and packed only when it is the same file; otherwise it is refused
// with its line.
TEST(Makecab, ASourceSwappedAfterTheCheckIsNeverRead) {
  constexpr int kFiles = 60;  // more than a limit of 300 descriptors holds
  struct Case {
    const char* what;
    int swapped;  // line 10 + index of the file swapped
    bool fifo;
    std::vector<std::string> limit;  // prlimit's arguments, or none
    std::string error;               // after "makecab: <ddf>:", or empty for success
  };
  const Case cases[] = {
      {"held, for a FIFO", 0, true, {}, ""},
      {"held, for another file", kFiles - 1, false, {}, ""},
      {"opened again, for a FIFO", kFiles - 1, true, {"prlimit", "--nofile=300:300", "--"},
       "69: cannot read \"@\": is not a regular file"},
      {"opened again, for another file", kFiles - 1, false, {"prlimit", "--nofile=300:300", "--"},
       "69: cannot read \"@\": it was replaced or changed while being packed"},
      {"opened again, unchanged", -1, false, {"prlimit", "--nofile=300:300", "--"}, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> paths, contents;
    for (int i = 0; i < kFiles; ++i) {
      paths.push_back(dir / ("stage/_" + std::to_string(1000001 + i) + ".___"));
      contents.push_back("file " + std::to_string(i) + std::string(static_cast<std::size_t>(i) * 1000, 'x'));
      WriteFile(paths.back(), contents.back());
    }
    WriteFile(dir / "app.ddf", DirectiveFileText("app.cab", dir.path(), paths));
    std::vector<std::string> argv = c.limit;
    argv.insert(argv.end(), {BuildDir() + "/makecab", "/F", dir / "app.ddf"});
    if (argv[0] == "prlimit") argv[0] = "/usr/bin/prlimit";
    pid_t pid = StartStoppedAt("checked", argv, {}, "", dir / "err.txt");
    ASSERT_GT(pid, 0) << c.what;
    if (c.swapped >= 0) {
      const std::string& path = paths[static_cast<std::size_t>(c.swapped)];
      if (c.fifo)
        ASSERT_EQ(mkfifo((dir / "new").c_str(), 0600), 0);
      else
        WriteFile(dir / "new", "someone else's bytes");
      ASSERT_EQ(std::rename((dir / "new").c_str(), path.c_str()), 0);
    }
    kill(pid, SIGCONT);
    const int status = WaitAtMost20Seconds(pid);
    const std::string err = ReadFile(dir / "err.txt");
    if (c.error.empty()) {
      ASSERT_EQ(status, 0) << c.what << ": " << err;
      ASSERT_TRUE(ExtractCabinet(dir / "app.cab", dir / "out")) << c.what;
      for (int i = 0; i < kFiles; ++i)
        EXPECT_TRUE(ReadFile(dir / ("out/_" + std::to_string(1000001 + i) + ".___")) ==
                    contents[static_cast<std::size_t>(i)])
            << c.what << ": file " << i;
    } else {
      std::string error = c.error;
      error.replace(error.find('@'), 1, paths[static_cast<std::size_t>(c.swapped)]);
      EXPECT_EQ(status, 1) << c.what;
      EXPECT_EQ(err, "makecab: " + (dir / "app.ddf") + ":" + error + "\n") << c.what;
      EXPECT_FALSE(Exists(dir / "app.cab")) << c.what;
    }
    EXPECT_EQ(PartialFiles(dir.path()), std::vector<std::string>{}) << c.what;
  }
}

TEST(Makecab, CommandLine) {
  TempDir dir;
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{}, {"app.ddf"}, {"/X", "app.ddf"}, {"/F", "a.ddf", "b.ddf"}}) {
    std::vector<std::string> argv{BuildDir() + "/makecab"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    scenario::Result run = RunProgram(argv);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "usage: makecab /F directive-file\n");
  }
  scenario::Result missing = RunMakecab(dir / "none.ddf");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "makecab: " + (dir / "none.ddf") + ": No such file or directory\n");
}

}  // namespace
