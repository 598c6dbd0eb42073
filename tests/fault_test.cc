// Faults around a run: a package folder that cannot be written, a source
// file that changes or goes while it is copied into the staging folder,
// and eight pipelines that share one staging folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

#include "base/text.h"
#include "tests/wine_prefix.h"

using namespace scenario;
namespace fs = std::filesystem;

namespace {

// A product of `files` (name, bytes) in src/Top, keyed by `tag` so that two
// products differ in every code and name.
std::string ProductDocument(const std::string& tag, const std::vector<std::pair<std::string, std::string>>& files,
                            int codeDigit = 0) {
  std::string fileElements;
  for (const auto& [name, bytes] : files)
    fileElements += "<FILE><NAME>" + name + "</NAME><COMPONENT>Main</COMPONENT></FILE>";
  std::string d = std::to_string(codeDigit % 10);
  return "<KALVENSTOKE><HEADER><NAME>Product " + tag +
         "</NAME><VERSION>1.0</VERSION><PRODUCTCODE>{6A1C3E50-2B4D-4F68-8A0C-1E3D5F7A9B2" + d +
         "}</PRODUCTCODE><UPGRADECODE>{7B2D4F61-3C5E-4A79-9B1D-2F4E6A8B0C3" + d +
         "}</UPGRADECODE><PACKAGECODE>{8C3E5A72-4D6F-4B8A-AC2E-3A5F7B9C1D4" + d +
         "}</PACKAGECODE><MANUFACTURER>Acme</MANUFACTURER></HEADER><INSTALL><DIRECTORY><LOCALPATH>src</LOCALPATH>"
         "<NAME>Top" +
         tag + "</NAME>" + fileElements + "</DIRECTORY><COMPONENT><NAME>Main</NAME><DIRECTORY>src_Top" + tag +
         "</DIRECTORY><GUID>{9D4F6B83-5E7A-4C9B-BD3F-4B6A8C0D2E5" + d +
         "}</GUID></COMPONENT><FEATURE><NAME>Complete</NAME><LEVEL>1</LEVEL></FEATURE><FEATURECOMPONENT><FEATURE>"
         "Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT></INSTALL></KALVENSTOKE>";
}

// The bytes in a folder, name by name.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    entries[entry.path().string().substr(folder.size())] = entry.is_regular_file() ? ReadFile(entry.path()) : "<>";
  return entries;
}

// A package folder that a read-only bind mount covers, in a mount namespace
// of the child's own (root writes through permissions, not through that).
TEST(Fault, ReadOnlyPackageFolderChangesNothing) {
  if (RunProgram({"unshare", "-rm", "true"}).status != 0) GTEST_SKIP() << "no mount namespace for a read-only folder";
  TempDir dir;
  WriteFile(dir / "pkg/src/TopA/a.txt", "first");
  WriteFile(dir / "pkg/app.xml", ProductDocument("A", {{"a.txt", "first"}}));
  fs::create_directories(dir / "staging");
  scenario::Result built = RunProgramIn(dir / "pkg", {BuildDir() + "/kalvenstoke", "/XML", dir / "pkg/app.xml"},
                              {"TMPDIR=" + dir / "staging"});
  ASSERT_EQ(built.status, 0) << built.err;
  const auto before = Snapshot(dir / "pkg");
  const char* script =
      "set -e; d=\"$1\"; mount --bind \"$d/pkg\" \"$d/pkg\"; mount -o remount,bind,ro \"$d/pkg\"; "
      "cd \"$d/pkg\"; set +e; \"$2\" /XML \"$d/pkg/app.xml\" 2>\"$d/run.err\"; echo $? >\"$d/run.status\"";
  scenario::Result run = RunProgram({"unshare", "-rm", "sh", "-c", script, "sh", dir.path(), BuildDir() + "/kalvenstoke"},
                          {"TMPDIR=" + dir / "staging"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "run.status"), "1\n");
  EXPECT_EQ(ReadFile(dir / "run.err"), "Kalvenstoke: An error has occurred opening MSI file\n" + dir / "pkg/app.msi" +
                                           ": it cannot be written: Read-only file system\n");
  EXPECT_TRUE(Snapshot(dir / "pkg") == before);
}

// A disk that fails the flush of the new package (fsync answers EIO, from
// a preloaded fault): the run fails saying so, and the previous package and
// the folder stay as they were, with no work folder left behind.
TEST(Fault, FailedFlushOfThePackageKeepsThePreviousOne) {
  TempDir dir;
  WriteFile(dir / "pkg/src/TopA/a.txt", "first");
  WriteFile(dir / "pkg/app.xml", ProductDocument("A", {{"a.txt", "first"}}));
  fs::create_directories(dir / "staging");
  const std::vector<std::string> pass{BuildDir() + "/kalvenstoke", "/XML", dir / "pkg/app.xml"};
  scenario::Result built = RunProgramIn(dir / "pkg", pass, {"TMPDIR=" + dir / "staging"});
  ASSERT_EQ(built.status, 0) << built.err;
  WriteFile(dir / "pkg/src/TopA/a.txt", "second, longer");
  const auto before = Snapshot(dir / "pkg");

  scenario::Result run = RunProgramIn(dir / "pkg", pass,
                            {"TMPDIR=" + dir / "staging", std::string("LD_PRELOAD=") + KALVENSTOKE_FSYNC_FAILS,
                             "KALVENSTOKE_FAIL_FSYNC=app.msi.unfinished-",
                             // The fault is no sanitized library: it may come before the sanitizers' own.
                             "ASAN_OPTIONS=verify_asan_link_order=0"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(run.err.starts_with("Kalvenstoke: ")) << run.err;
  EXPECT_NE(run.err.find("Input/output error"), std::string::npos) << run.err;
  // The directive file is the pass's own output for the cabinet pass,
  // written anew by every run; everything else is as it was.
  auto after = Snapshot(dir / "pkg");
  after.erase("/app.ddf");
  auto previous = before;
  previous.erase("/app.ddf");
  EXPECT_TRUE(after == previous) << "the package folder changed";
}

// The cabinet and the directive file are flushed before their rename like
// the package: a flush that fails is named in one line and never puts the
// unflushed file at the path. The directive file there stays the previous
// one; a failed cabinet maker leaves no cabinet, so that no later step
// takes an earlier run's for this one's.
TEST(Fault, FailedFlushOfTheCabinetOrTheDirectiveFileIsNamed) {
  TempDir dir;
  WriteFile(dir / "pkg/src/TopA/a.txt", "first");
  WriteFile(dir / "pkg/app.xml", ProductDocument("A", {{"a.txt", "first"}}));
  fs::create_directories(dir / "staging");
  const std::string staging = "TMPDIR=" + dir / "staging";
  const std::vector<std::string> pass{BuildDir() + "/kalvenstoke", "/XML", dir / "pkg/app.xml"};
  const std::vector<std::string> makecab{BuildDir() + "/makecab", "/F", dir / "pkg/app.ddf"};
  for (const auto& step : {pass, makecab}) {
    scenario::Result run = RunProgramIn(dir / "pkg", step, {staging});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  struct Case {
    const char* failing;  // the path of the file whose flush fails holds this
    std::vector<std::string> argv;
    const char* program;
    const char* output;
    bool previousKept;
  };
  const Case cases[] = {
      {"app.cab.partial-", makecab, "makecab: ", "/pkg/app.cab", false},
      {"app.ddf.unfinished-", pass, "Kalvenstoke: ", "/pkg/app.ddf", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const std::string before = ReadFile(dir / c.output);
    Result run =
        RunProgramIn(dir / "pkg", c.argv,
                     {staging, std::string("LD_PRELOAD=") + KALVENSTOKE_FSYNC_FAILS,
                      std::string("KALVENSTOKE_FAIL_FSYNC=") + c.failing, "ASAN_OPTIONS=verify_asan_link_order=0"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.err.starts_with(c.program)) << run.err;
    EXPECT_NE(run.err.find("Input/output error"), std::string::npos) << run.err;
    if (c.previousKept) {
      EXPECT_TRUE(ReadFile(dir / c.output) == before);
    } else {
      EXPECT_FALSE(Exists(dir / c.output));
    }
    EXPECT_EQ(FolderEntries(dir / "pkg"), (std::vector<std::string>{"app.ddf", "app.msi", "app.xml", "src"}));
  }
}

// Starts the build pass stopped at the point where a file's source is open
// and nothing is copied yet.
pid_t StartStoppedAtCopy(const std::string& folder, const std::string& staging, const std::string& errPath) {
  return StartStoppedAt("copying", {BuildDir() + "/kalvenstoke", "/XML", folder + "/app.xml"}, {"TMPDIR=" + staging},
                        folder, errPath);
}

TEST(Fault, SourceThatChangesWhileItIsCopiedIsReported) {
  const std::string bytes(200000, 'b');
  struct Case {
    const char* what;
    std::function<void(const std::string& source)> change;
    std::string reason;
  } cases[] = {
      {"truncated", [](const std::string& source) { fs::resize_file(source, 1000); },
       "it changed while it was copied (1000 of 200000 bytes read)"},
      {"grown", [](const std::string& source) { WriteFile(source, std::string(300000, 'g')); },
       "it changed while it was copied (300000 of 200000 bytes read)"},
      {"rewritten in place",
       [&](const std::string& source) {
         // Same size, new bytes, a later time.
         fs::last_write_time(source, fs::last_write_time(source) - std::chrono::seconds(5));
         WriteFile(source, std::string(bytes.size(), 'r'));
       },
       "it changed while it was copied (200000 of 200000 bytes read)"},
      {"removed", [](const std::string& source) { fs::remove(source); }, "it was removed while it was copied"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directories(dir / "staging");
    WriteFile(dir / "src/TopA/a.bin", bytes);
    WriteFile(dir / "app.xml", ProductDocument("A", {{"a.bin", bytes}}));
    pid_t pid = StartStoppedAtCopy(dir.path(), dir / "staging", dir / "run.err");
    ASSERT_GT(pid, 0) << c.what;
    c.change(dir / "src/TopA/a.bin");
    kill(pid, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << c.what;
    EXPECT_EQ(WEXITSTATUS(status), 1) << c.what;
    EXPECT_EQ(ReadFile(dir / "run.err"), "Kalvenstoke: cannot stage src/TopA/a.bin: " + c.reason + "\n") << c.what;
    // No partial copy stays, and no package.
    EXPECT_EQ(FolderEntries(dir / "staging"), std::vector<std::string>{}) << c.what;
    EXPECT_FALSE(Exists(dir / "app.msi")) << c.what;
  }
  // A FIFO is no file to stage: it is refused, not waited on.
  TempDir dir;
  fs::create_directories(dir / "src/TopA");
  ASSERT_EQ(mkfifo((dir / "src/TopA/a.bin").c_str(), 0600), 0);
  WriteFile(dir / "app.xml", ProductDocument("A", {{"a.bin", ""}}));
  Result run =
      RunProgramIn(dir.path(), {BuildDir() + "/kalvenstoke", "/XML", dir / "app.xml"}, {"TMPDIR=" + dir.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Kalvenstoke: cannot stage src/TopA/a.bin: is not a regular file\n");
}

// A staged link is the source itself: an edit of the source after the pass
// read it for its size and hash would put other bytes into the cabinet than
// the package describes. The edit here keeps the size and puts the
// modification time back, as a tool that restores times does; the change
// time still tells. Either way the run is refused and the previous package
// stays; without an edit, a run through links succeeds.
TEST(Fault, LinkedSourceEditedAfterItsReadIsRefused) {
  struct Case {
    const char* what;
    bool pack;          // kalvenstoke-pack, else the build pass alone
    const char* point;  // where the run waits for the edit
    int stops;          // times it stops there; the edit comes at the last
    bool edit;
    std::string linePrefix, lineSuffix;  // of its one line on standard error
  };
  const Case cases[] = {
      {"after its read in the build pass", false, "staged", 2, true, "Kalvenstoke: cannot stage src/TopA/b.txt: ",
       "it changed while it was staged, after its size and hash were taken\n"},
      {"between the build pass and the cabinet maker", true, "built", 1, true, "kalvenstoke-pack: /",
       "/_0000002.___: its source changed while it was packed, after the build pass took its size and hash\n"},
      {"not at all", true, "built", 1, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directories(dir / "staging");
    ASSERT_EQ(chmod((dir / "staging").c_str(), 0700), 0);  // a private folder takes links
    const std::string b = dir / "src/TopA/b.txt";
    WriteFile(dir / "src/TopA/a.txt", "first, a copy since the clone is refused");
    WriteFile(b, "second, linked");
    WriteFile(dir / "app.xml", ProductDocument("A", {{"a.txt", ""}, {"b.txt", ""}}));
    const std::vector<std::string> environment = {"TMPDIR=" + dir / "staging", "KALVENSTOKE_REFUSE=clone"};
    Result previous = RunProgramIn(dir.path(), {BuildDir() + "/kalvenstoke-pack", dir / "app.xml"}, environment);
    ASSERT_EQ(previous.status, 0) << previous.err;
    const std::string previousPackage = ReadFile(dir / "app.msi");

    const std::vector<std::string> argv =
        c.pack ? std::vector<std::string>{BuildDir() + "/kalvenstoke-pack", dir / "app.xml"}
               : std::vector<std::string>{BuildDir() + "/kalvenstoke", "/XML", dir / "app.xml"};
    pid_t pid = StartStoppedAt(c.point, argv, environment, dir.path(), dir / "run.err");
    ASSERT_GT(pid, 0);
    int status = 0;
    for (int stop = 1; stop < c.stops; ++stop) {
      kill(pid, SIGCONT);
      ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
      ASSERT_TRUE(WIFSTOPPED(status));
    }
    struct stat source;
    ASSERT_EQ(stat(b.c_str(), &source), 0);
    EXPECT_EQ(source.st_nlink, 2u);  // staged as a link, the case this is about
    if (c.edit) {
      WriteFile(b, "SECOND, LINKED");
      const timespec times[2] = {source.st_atim, source.st_mtim};
      ASSERT_EQ(utimensat(AT_FDCWD, b.c_str(), times, 0), 0);
    }
    kill(pid, SIGCONT);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    const std::string err = ReadFile(dir / "run.err");
    if (!c.edit) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << err;
      continue;
    }
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(err.rfind(c.linePrefix, 0), 0u) << err;
    EXPECT_TRUE(err.size() > c.lineSuffix.size() && err.ends_with(c.lineSuffix)) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(ReadFile(dir / "app.msi") == previousPackage) << "the previous package was replaced";
    EXPECT_EQ(FolderEntries(dir / "staging"), std::vector<std::string>{});
  }
}

// Eight products, each of its own files, packed at once through one
// staging folder: every package is whole, checks clean and holds its own
// files' bytes.
struct EightPipelines {
  EightPipelines() {
    fs::create_directories(dir / "staging");
    for (int i = 0; i < 8; ++i) {
      std::string tag(1, static_cast<char>('A' + i));
      std::string folder = dir / ("p" + tag);
      std::vector<std::pair<std::string, std::string>> files;
      for (int f = 0; f <= i; ++f)
        files.emplace_back(
            Concatenate({"f", std::to_string(f), ".txt"}),
            "product " + tag + " file " + std::to_string(f) + std::string(1000 * (i + 1), static_cast<char>('a' + f)));
      for (const auto& [name, bytes] : files) WriteFile(folder + "/src/Top" + tag + "/" + name, bytes);
      WriteFile(folder + "/app.xml", ProductDocument(tag, files, i));
      products.push_back({folder, files});
    }
    std::vector<std::thread> runs;
    results.resize(products.size());
    for (std::size_t i = 0; i < products.size(); ++i)
      runs.emplace_back([this, i] {
        results[i] =
            RunProgramIn(products[i].folder, {BuildDir() + "/kalvenstoke-pack", products[i].folder + "/app.xml"},
                         {"TMPDIR=" + dir / "staging"});
      });
    for (std::thread& run : runs) run.join();
  }
  struct Product {
    std::string folder;
    std::vector<std::pair<std::string, std::string>> files;
  };
  TempDir dir;
  std::vector<Product> products;
  std::vector<Result> results;
};

TEST(Fault, EightPipelinesShareOneStagingFolder) {
  EightPipelines eight;
  for (std::size_t i = 0; i < eight.products.size(); ++i) {
    const auto& product = eight.products[i];
    SCOPED_TRACE(product.folder);
    EXPECT_EQ(eight.results[i].status, 0) << eight.results[i].err;
    EXPECT_EQ(eight.results[i].err, "");
    scenario::Result check = RunProgram({BuildDir() + "/kalvenstoke-pack", "--check-package", product.folder + "/app.msi"});
    EXPECT_EQ(check.status, 0) << check.err;
    scenario::Result extract = RunProgram({"msiextract", "-C", product.folder + "/out", product.folder + "/app.msi"});
    ASSERT_EQ(extract.status, 0) << extract.err;
    std::size_t found = 0;
    for (const auto& entry : fs::recursive_directory_iterator(product.folder + "/out")) {
      if (!entry.is_regular_file()) continue;
      ++found;
      std::string name = entry.path().filename();
      auto it =
          std::find_if(product.files.begin(), product.files.end(), [&](const auto& f) { return f.first == name; });
      ASSERT_NE(it, product.files.end()) << name;
      EXPECT_TRUE(ReadFile(entry.path()) == it->second) << name;
    }
    EXPECT_EQ(found, product.files.size());
  }
  // Each pipeline took back its own staged copies.
  EXPECT_EQ(FolderEntries(eight.dir / "staging"), std::vector<std::string>{});
}

TEST(WineInstall, OneOfEightConcurrentPackagesInstalls) {
  REQUIRE_WINE();
  EightPipelines eight;
  // The top folder installs under its name and the version.
  const auto& product = eight.products.back();
  ASSERT_EQ(eight.results.back().status, 0) << eight.results.back().err;
  WinePrefix wine(eight.dir.path());
  std::string failure;
  ASSERT_TRUE(wine.Create(&failure)) << failure;
  scenario::Result install = wine.Msiexec({"/i", WinePrefix::WindowsPath(product.folder + "/app.msi"), "/qn"});
  ASSERT_EQ(install.status, 0) << install.err;
  for (const auto& [name, bytes] : product.files)
    EXPECT_TRUE(ReadFile(wine.ProgramFilesFolder() + "/TopH 1.0/" + name) == bytes) << name;
}

}  // namespace
