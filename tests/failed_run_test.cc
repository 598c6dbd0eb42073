// Runs that fail destroy nothing: a document that cannot be read touches no
// file, a pass that fails or is killed leaves the previous package at its
// path byte for byte, a disk that fills up is named as the reason, and the
// next run removes what a killed run left beside the package.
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
#include <map>

#include "tests/cabinet_scenario.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

const char* const kDocument =
    "<KALVENSTOKE><HEADER><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE><NAME>Acme "
    "Tool</NAME><VERSION>1.0</VERSION></HEADER></KALVENSTOKE>";

// What a folder holds: each name with its bytes, or with its kind when it
// is no regular file (a FIFO is never opened).
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string name = entry.path().string().substr(folder.size());
    if (entry.is_regular_file())
      entries[name] = ReadFile(entry.path());
    else
      entries[name] = entry.is_directory() ? "<folder>" : "<other>";
  }
  return entries;
}

// The names in `folder` that a run writes beside a package on its way.
std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename();
    if (name.find(".unfinished-") != std::string::npos || name.starts_with(".gsf-save-") ||
        name.find(".partial-") != std::string::npos)
      found.push_back(name);
  }
  return found;
}

// A folder with a package from a good build pass, the previous package of
// every failed run in these tests.
struct PreviousPackage {
  PreviousPackage() {
    WriteFile(dir / "app.xml", kDocument);
    scenario::Result built = RunKalvenstoke({"/XML", dir / "app.xml"}, {"TMPDIR=" + dir.path()});
    EXPECT_EQ(built.status, 0) << built.err;
    bytes = ReadFile(dir / "app.msi");
  }
  TempDir dir;
  std::string bytes;
};

// Runs a program under a file size limit, with SIGXFSZ ignored so that a
// write past the limit fails (EFBIG) instead of killing the program.
Result RunLimited(const std::string& limitBytes, const std::vector<std::string>& argv,
                  const std::vector<std::string>& environment = {}) {
  std::vector<std::string> limited{"sh", "-c", "trap '' XFSZ && exec prlimit --fsize=\"$0\" -- \"$@\"", limitBytes};
  limited.insert(limited.end(), argv.begin(), argv.end());
  return RunProgram(limited, environment);
}

// A real cabinet of `size` bytes of noise at `cabinetPath`, stored as it is,
// so that the cabinet pass takes it and only the disk can stop it.
void WriteNoiseCabinet(const std::string& cabinetPath, std::size_t size, unsigned seed) {
  std::filesystem::path cabinet(cabinetPath);
  std::string folder = cabinet.parent_path();
  std::string source = folder + "/noise-" + std::to_string(seed) + ".bin";
  WriteFile(source, NoiseBytes(size, seed));
  WriteFile(folder + "/noise.ddf", DirectiveFileText(cabinet.filename(), folder, {source}, "NONE"));
  scenario::Result made = RunProgram({BuildDir() + "/makecab", "/F", folder + "/noise.ddf"});
  ASSERT_EQ(made.status, 0) << made.err;
  std::filesystem::remove(source);
  std::filesystem::remove(folder + "/noise.ddf");
}

TEST(FailedRun, UnreadableDocumentTouchesNothing) {
  TempDir dir;
  WriteFile(dir / "app.xml", kDocument);
  ASSERT_EQ(RunKalvenstoke({"/XML", dir / "app.xml"}, {"TMPDIR=" + dir.path()}).status, 0);
  WriteFile(dir / "broken.xml",
            "<KALVENSTOKE><HEADER><HEADER><NAME>Tool</NAME><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</"
            "PRODUCTCODE><NAME>Tool</NAME></HEADER></KALVENSTOKE>");
  ASSERT_EQ(mkfifo((dir / "fifo.xml").c_str(), 0600), 0);
  std::filesystem::create_directories(dir / "folder.xml");
  const std::string loading = "Kalvenstoke: An error has occurred loading XML document";
  struct Case {
    std::vector<std::string> arguments;
    std::string firstLine;
  } cases[] = {
      {{"/XML", dir / "missing.xml"}, loading + ": " + dir / "missing.xml: No such file or directory"},
      // Words after the path become part of it.
      {{"/XML", dir / "app.xml", "--verbose"}, loading + ": " + dir / "app.xml --verbose: No such file or directory"},
      {{"/XML", "--help"}, loading + ": --help: No such file or directory"},
      {{"--verbose"}, loading + ": no document path was given"},  // only --help, -h and --version are questions
      {{}, loading + ": no document path was given"},
      {{"/CAB", dir / "app.cab"}, loading + ": no document path was given"},
      {{"/XML", dir / "fifo.xml"}, loading + ": " + dir / "fifo.xml: is not a regular file"},
      {{"/XML", "/dev/null"}, loading + ": /dev/null: is not a regular file"},
      {{"/XML", "/dev/zero", "/CAB", dir / "app.cab"}, loading + ": /dev/zero: is not a regular file"},
      {{"/XML", dir / "folder.xml"}, loading + ": " + dir / "folder.xml: is a folder"},
      // The parser's account follows on a line of its own.
      {{"/XML", dir / "broken.xml"}, loading},
  };
  const auto before = Snapshot(dir.path());
  for (const Case& c : cases) {
    std::vector<std::string> argv{BuildDir() + "/kalvenstoke"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    scenario::Result run = RunProgramIn(dir.path(), argv, {"TMPDIR=" + dir.path()});
    std::string what = c.arguments.empty() ? "(no arguments)" : c.arguments.back();
    EXPECT_EQ(run.status, 1) << what;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.firstLine) << what;
    if (c.firstLine != loading) {
      EXPECT_EQ(run.err, c.firstLine + "\n") << what;
    }
    EXPECT_EQ(run.out, "") << what;
    // Every file as it was: no ".msi", "--help.msi", "missing.msi" or
    // "broken.msi", no directive file, the package unchanged.
    EXPECT_TRUE(Snapshot(dir.path()) == before) << what;
  }
  EXPECT_FALSE(Exists("/dev/null.msi"));
  EXPECT_FALSE(Exists("/dev/zero.msi"));
}

TEST(FailedRun, FailedPassKeepsThePreviousPackage) {
  struct Case {
    const char* what;
    std::string document;                       // the build pass's document, or empty for the cabinet pass
    std::function<void(const TempDir&)> setUp;  // what makes the pass fail
    std::function<std::string(const TempDir&)> message;
  } cases[] = {
      {"install file missing",
       "<KALVENSTOKE><INSTALL><DIRECTORY><LOCALPATH>src</LOCALPATH><NAME>Top</NAME>"
       "<FILE><NAME>gone.txt</NAME><COMPONENT>Main</COMPONENT></FILE></DIRECTORY></INSTALL><HEADER><NAME>Tool</"
       "NAME><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE><NAME>Tool</NAME></HEADER></KALVENSTOKE>",
       [](const TempDir&) {},
       [](const TempDir&) {
         return std::string("Kalvenstoke: cannot stage src/Top/gone.txt: No such file or directory\n");
       }},
      {"text no code page holds",
       "<KALVENSTOKE><HEADER><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE><NAME>\xf0\x9f\x98\x80</"
       "NAME></HEADER></KALVENSTOKE>",
       [](const TempDir&) {},
       [](const TempDir& dir) {
         return "Kalvenstoke: " + dir / "app.xml" +
                ": /KALVENSTOKE/HEADER/NAME, line 1 \"\xf0\x9f\x98\x80\": no Windows code page a package can be built "
                "in holds it\n";
       }},
      {"directive file cannot be written", kDocument,
       [](const TempDir& dir) { std::filesystem::create_directories(dir / "app.ddf"); },
       [](const TempDir& dir) {
         return "Kalvenstoke: cannot write the cabinet directive file " + dir / "app.ddf: Is a directory\n";
       }},
      {"cabinet missing", "", [](const TempDir&) {},
       [](const TempDir& dir) {
         return "Kalvenstoke: " + dir / "app.cab: the cabinet cannot be read: No such file or directory\n";
       }},
  };
  for (const Case& c : cases) {
    PreviousPackage previous;
    const TempDir& dir = previous.dir;
    std::filesystem::remove(dir / "app.ddf");
    c.setUp(dir);
    std::vector<std::string> arguments{"/XML", dir / "app.xml"};
    if (c.document.empty()) {
      arguments.insert(arguments.end(), {"/CAB", dir / "app.cab"});
    } else {
      WriteFile(dir / "app.xml", c.document);
    }
    std::vector<std::string> argv{BuildDir() + "/kalvenstoke"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    scenario::Result run = RunProgramIn(dir.path(), argv, {"TMPDIR=" + dir.path()});
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.err, c.message(dir)) << c.what;
    EXPECT_TRUE(ReadFile(dir / "app.msi") == previous.bytes) << c.what;
    EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{}) << c.what;

    // Without a previous package, a failed build pass leaves none.
    if (c.document.empty()) continue;
    std::filesystem::remove(dir / "app.msi");
    run = RunProgramIn(dir.path(), argv, {"TMPDIR=" + dir.path()});
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_FALSE(Exists(dir / "app.msi")) << c.what;
  }
}

// A file size limit stands for a disk that fills up: each write of the
// package, the library's own included, meets it.
TEST(FailedRun, PackageLargerThanTheDiskAllowsKeepsThePreviousOne) {
  struct Case {
    const char* what;
    std::size_t cabinetSize;  // 0: the build pass
    const char* limit;        // bytes
  } cases[] = {
      {"build pass, the package larger than the limit", 0, "16384"},
      {"cabinet pass, the cabinet fits but the package does not", 3000000, "3010000"},
      {"cabinet pass, not even the cabinet fits", 3000000, "1000000"},
  };
  for (const Case& c : cases) {
    PreviousPackage previous;
    const TempDir& dir = previous.dir;
    std::vector<std::string> argv{BuildDir() + "/kalvenstoke", "/XML", dir / "app.xml"};
    if (c.cabinetSize) {
      WriteNoiseCabinet(dir / "app.cab", c.cabinetSize, 1);
      argv.insert(argv.end(), {"/CAB", dir / "app.cab"});
    }
    scenario::Result run = RunLimited(c.limit, argv, {"TMPDIR=" + dir.path()});
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.err, "Kalvenstoke: " + dir / "app.msi" + ": the package could not be written: File too large\n")
        << c.what;
    EXPECT_TRUE(ReadFile(dir / "app.msi") == previous.bytes) << c.what;
    EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{}) << c.what;
  }
}

// A real full disk: a small file system of its own, mounted in a mount
// namespace that only the child sees and that ends with it.
TEST(FailedRun, FullDiskIsNamedAndKeepsThePreviousPackage) {
  if (RunProgram({"unshare", "-rm", "true"}).status != 0) GTEST_SKIP() << "no mount namespace for a small disk";
  PreviousPackage previous;
  const TempDir& dir = previous.dir;
  std::filesystem::create_directories(dir / "cab");
  WriteNoiseCabinet(dir / "cab/app.cab", 200000, 2);
  std::filesystem::create_directories(dir / "disk");
  // On a disk of 40 KiB more than the previous package, the document and
  // that package leave too little room for a second package, and none for
  // one with the cabinet.
  std::string size = std::to_string(std::filesystem::file_size(dir / "app.msi") / 1024 + 40) + "k";
  const char* script =
      "set -e; d=\"$1\"; k=\"$2\"; mount -t tmpfs -o size=$3 tmpfs \"$d/disk\"; "
      "cp \"$d/app.xml\" \"$d/app.msi\" \"$d/disk/\"; "
      "for pass in build cabinet; do "
      "  set +e; if [ $pass = build ]; then \"$k\" /XML \"$d/disk/app.xml\" 2>\"$d/$pass.err\"; "
      "  else \"$k\" /XML \"$d/disk/app.xml\" /CAB \"$d/cab/app.cab\" 2>\"$d/$pass.err\"; fi; "
      "  echo $? >\"$d/$pass.status\"; set -e; "
      "  cp \"$d/disk/app.msi\" \"$d/$pass.msi\"; ls -A \"$d/disk\" >\"$d/$pass.left\"; "
      "done";
  scenario::Result run = RunProgram({"unshare", "-rm", "sh", "-c", script, "sh", dir.path(), BuildDir() + "/kalvenstoke", size},
                          {"TMPDIR=" + dir.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const std::string pass : {"build", "cabinet"}) {
    EXPECT_EQ(ReadFile(dir / (pass + ".status")), "1\n") << pass;
    EXPECT_EQ(ReadFile(dir / (pass + ".err")),
              "Kalvenstoke: " + dir / "disk/app.msi" + ": the package could not be written: No space left on device\n")
        << pass;
    EXPECT_TRUE(ReadFile(dir / (pass + ".msi")) == previous.bytes) << pass;
    // Nor a directive file: a failed pass leaves the one before, here none.
    EXPECT_EQ(ReadFile(dir / (pass + ".left")), "app.msi\napp.xml\n") << pass;
  }
}

void Kill(pid_t pid) {
  kill(pid, SIGKILL);
  int status;
  waitpid(pid, &status, 0);
}

// The work folders of app.msi: its name, the marker and six letters or digits.
std::vector<std::string> WorkFolders(const std::string& folder) {
  const std::string prefix = "app.msi.unfinished-";
  std::vector<std::string> found;
  for (const std::string& name : Leftovers(folder))
    if (name.starts_with(prefix) && name.size() == prefix.size() + 6 &&
        std::all_of(name.begin() + prefix.size(), name.end(), [](char ch) { return std::isalnum(ch); }))
      found.push_back(name);
  return found;
}

TEST(FailedRun, KilledPassKeepsThePreviousPackageAndTheNextRunCleansUp) {
  struct Case {
    const char* point;
    bool cabinetPass;
  } cases[] = {
      {"open", false},
      {"staged", false},
      {"commit", false},  // the new package written beside the path, not yet renamed
      {"commit", true},
  };
  for (const Case& c : cases) {
    std::string what = std::string(c.point) + (c.cabinetPass ? " (cabinet pass)" : " (build pass)");
    PreviousPackage previous;
    const TempDir& dir = previous.dir;
    WriteFile(dir / "src/Top/big.bin", NoiseBytes(1 << 20, 3));
    WriteFile(dir / "app.xml",
              "<KALVENSTOKE><INSTALL><DIRECTORY><LOCALPATH>" + dir / "src" +
                  "</LOCALPATH><NAME>Top</NAME><FILE><NAME>big.bin</NAME><COMPONENT>Main</COMPONENT></FILE>"
                  "</DIRECTORY></INSTALL><HEADER><NAME>Tool</NAME><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</"
                  "PRODUCTCODE><NAME>Tool</NAME></HEADER></KALVENSTOKE>");
    std::vector<std::string> argv{BuildDir() + "/kalvenstoke", "/XML", dir / "app.xml"};
    if (c.cabinetPass) {
      WriteNoiseCabinet(dir / "app.cab", 1 << 20, 4);
      argv.insert(argv.end(), {"/CAB", dir / "app.cab"});
    }
    pid_t pid = StartStoppedAt(c.point, argv, {"TMPDIR=" + dir.path()});
    ASSERT_GT(pid, 0) << what;
    EXPECT_TRUE(ReadFile(dir / "app.msi") == previous.bytes) << what;
    Kill(pid);
    EXPECT_TRUE(ReadFile(dir / "app.msi") == previous.bytes) << what;
    // What the killed run wrote on its way lies in one folder named for it.
    const auto stale = WorkFolders(dir.path());
    EXPECT_EQ(stale.size(), 1u) << what;

    // The next run removes it, but leaves the folder of a live run, of
    // another package, and one that is not of a run's making.
    std::filesystem::create_directories(dir / "other.msi.unfinished-abcdef");
    std::filesystem::create_directories(dir / "app.msi.unfinished-mine");
    pid_t live =
        StartStoppedAt("open", {BuildDir() + "/kalvenstoke", "/XML", dir / "app.xml"}, {"TMPDIR=" + dir.path()});
    ASSERT_GT(live, 0) << what;
    const auto held = WorkFolders(dir.path());
    EXPECT_EQ(held.size(), 1u) << what;
    EXPECT_NE(held, stale) << what;
    scenario::Result next = RunKalvenstoke({"/XML", dir / "app.xml"}, {"TMPDIR=" + dir.path()});
    EXPECT_EQ(next.status, 0) << what << ": " << next.err;
    EXPECT_EQ(ExportTable(dir / "app.msi", "File").size(), 1u) << what;
    auto left = Leftovers(dir.path());
    std::sort(left.begin(), left.end());
    auto expected = held;
    expected.insert(expected.end(), {"app.msi.unfinished-mine", "other.msi.unfinished-abcdef"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected) << what;

    // Once that run is killed too, the run after removes its folder.
    Kill(live);
    ASSERT_EQ(RunKalvenstoke({"/XML", dir / "app.xml"}, {"TMPDIR=" + dir.path()}).status, 0) << what;
    EXPECT_EQ(WorkFolders(dir.path()), std::vector<std::string>{}) << what;
  }
}

}  // namespace
