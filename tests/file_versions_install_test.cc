// The installer's file versioning rules at work under Wine, on packages
// whose programs carry their versions and whose other files their hashes:
// a repair keeps a program newer than the package's and replaces an older
// one, and leaves an unchanged unversioned file be, where a changed one is
// copied again; a major upgrade brings its own version of the program.
//
// The rules meet an installed file of another version only in a repair: a
// major upgrade installs into the new version's own folder (the top folder
// carries the version) and removes the older product before it installs a
// file (RemoveExistingProducts comes before InstallInitialize).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "content/directory_keys.h"
#include "tests/cross_program.h"
#include "tests/scenario.h"
#include "tests/wine_prefix.h"

using namespace scenario;
namespace fs = std::filesystem;

namespace {

struct Release {
  std::string version;      // the product's
  std::string toolVersion;  // its tool.exe's
  std::string productCode;
  std::string packageCode;
};
const Release kFirst = {"1.0", "2.0.0.0", TestGuid("versions 1.0 product"), TestGuid("versions 1.0 package")};
const Release kSecond = {"1.1", "2.1.0.0", TestGuid("versions 1.1 product"), TestGuid("versions 1.1 package")};

const char* const kNotes = "Notes that a repair finds unchanged.\r\n";

// Packs one release in dir/<version>: tool.exe of its tool version and
// notes.txt. Answers the package.
std::string PackRelease(const TempDir& dir, const Release& release) {
  const std::string folder = dir / release.version;
  const std::string src = folder + "/src/Versions Probe";
  EXPECT_EQ(CrossBuildProgram(src, "tool.exe", {release.toolVersion, {{1033, 1200}}}), "");
  WriteFile(src + "/notes.txt", kNotes);
  fs::create_directories(folder + "/staging");
  std::string top = src;
  FlattenPath(top);
  auto file = [](const std::string& name) {
    return "<FILE><NAME>" + name + "</NAME><COMPONENT>Main</COMPONENT></FILE>";
  };
  WriteFile(folder + "/app.xml",
            "<KALVENSTOKE><HEADER><NAME>Versions Probe</NAME><VERSION>" + release.version + "</VERSION><PRODUCTCODE>" +
                release.productCode + "</PRODUCTCODE><UPGRADECODE>" + TestGuid("versions upgrade") +
                "</UPGRADECODE><MANUFACTURER>Acme</MANUFACTURER><PACKAGECODE>" + release.packageCode +
                "</PACKAGECODE></HEADER><INSTALL><DIRECTORY><LOCALPATH>" + folder +
                "/src</LOCALPATH><NAME>Versions Probe</NAME><SHORTNAME>VERSIONS</SHORTNAME>" + file("tool.exe") +
                file("notes.txt") + "</DIRECTORY><COMPONENT><NAME>Main</NAME><DIRECTORY>" + top + "</DIRECTORY><GUID>" +
                TestGuid("versions main") +
                "</GUID></COMPONENT><FEATURE><NAME>Complete</NAME><TITLE>Everything</TITLE><LEVEL>1</LEVEL>"
                "</FEATURE><FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT>"
                "</FEATURECOMPONENT></INSTALL></KALVENSTOKE>");
  scenario::Result pack =
      RunProgram({BuildDir() + "/kalvenstoke-pack", folder + "/app.xml"}, {"TMPDIR=" + folder + "/staging"});
  EXPECT_EQ(pack.status, 0) << pack.err;
  return folder + "/app.msi";
}

// A file's modification time, to the nanosecond: a file that the installer
// copies again takes the cabinet's time.
struct timespec ModifiedAt(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mtim;
}

void SetModifiedAt(const std::string& path, time_t seconds) {
  ASSERT_TRUE(fs::exists(path)) << path;
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(WineInstall, FileVersionsDecideWhatARepairReplaces) {
  REQUIRE_WINE();
  REQUIRE_CROSS_COMPILER();
  TempDir dir;
  const std::string firstPackage = PackRelease(dir, kFirst);
  const std::string secondPackage = PackRelease(dir, kSecond);
  // Programs beside the releases' own: one older, one newer than either.
  ASSERT_EQ(CrossBuildProgram(dir / "other", "older.exe", {"1.9.0.0", {{1033, 1200}}}), "");
  ASSERT_EQ(CrossBuildProgram(dir / "other", "newer.exe", {"3.0.0.0", {{1033, 1200}}}), "");
  ASSERT_FALSE(HasFailure());
  const std::string firstTool = ReadFile(dir / "1.0/src/Versions Probe/tool.exe");
  const std::string secondTool = ReadFile(dir / "1.1/src/Versions Probe/tool.exe");
  const std::string olderTool = ReadFile(dir / "other/older.exe");
  const std::string newerTool = ReadFile(dir / "other/newer.exe");

  WinePrefix wine(dir.path());
  std::string failure;
  ASSERT_TRUE(wine.Create(&failure)) << failure;
  auto msiexec = [&](const std::vector<std::string>& arguments, const std::string& log) {
    std::vector<std::string> all = arguments;
    all.insert(all.end(), {"/qn", "/l*v", WinePrefix::WindowsPath(dir / log)});
    scenario::Result run = wine.Msiexec(all);
    EXPECT_EQ(run.status, 0) << ReadFile(dir / log);
  };
  const std::string installed = wine.ProgramFilesFolder() + "/Versions Probe 1.0";
  const std::string tool = installed + "/tool.exe";
  const std::string notes = installed + "/notes.txt";

  // A repair of every feature that copies a file only where it is
  // missing or older ("o"), as the installer's own repair does.
  auto repair = [&](const std::string& log) {
    msiexec({"/i", WinePrefix::WindowsPath(firstPackage), "REINSTALL=ALL", "REINSTALLMODE=omus"}, log);
  };

  msiexec({"/i", WinePrefix::WindowsPath(firstPackage)}, "install.log");
  ASSERT_TRUE(ReadFile(tool) == firstTool);
  ASSERT_EQ(ReadFile(notes), kNotes);

  // A newer program in place is kept; the unchanged notes are not copied
  // again (their time stays the one set here).
  WriteFile(tool, newerTool);
  SetModifiedAt(notes, 1700000000);
  repair("repair-newer.log");
  EXPECT_TRUE(ReadFile(tool) == newerTool) << "a repair replaced a newer program";
  EXPECT_EQ(ModifiedAt(notes).tv_sec, 1700000000) << "a repair copied an unchanged file again";
  EXPECT_EQ(ReadFile(notes), kNotes);

  // An older program in place is replaced, and so are notes whose bytes
  // changed (of the same size, so that only the hash tells).
  WriteFile(tool, olderTool);
  std::string changed = kNotes;
  changed[0] = 'n';
  WriteFile(notes, changed);
  repair("repair-older.log");
  EXPECT_TRUE(ReadFile(tool) == firstTool) << "a repair kept an older program";
  EXPECT_EQ(ReadFile(notes), kNotes) << "a repair kept a changed file";

  // The major upgrade installs its own release, newer than the one it
  // removes.
  msiexec({"/i", WinePrefix::WindowsPath(secondPackage)}, "upgrade.log");
  EXPECT_TRUE(ReadFile(wine.ProgramFilesFolder() + "/Versions Probe 1.1/tool.exe") == secondTool);
  EXPECT_FALSE(Exists(installed)) << "left behind: " << installed;
}

}  // namespace
