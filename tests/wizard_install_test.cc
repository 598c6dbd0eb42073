// The sample product's wizard walked for real under Wine, as a person
// would with the keyboard, through scripts/preview-wizard.sh on a virtual
// display: the license accepted, another install folder chosen, the
// product's own page filled in, installed and the launch program started
// from Finish, then opened again on the installed product and removed from
// the maintenance pages. The pictures of the pages stay in the test's
// folder (kept with KALVENSTOKE_KEEP_TEST_FILES=1). And the same install
// folder given on the command line of a silent install.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "tests/sample_package.h"
#include "tests/scenario.h"
#include "tests/wine_prefix.h"

using namespace scenario;
namespace fs = std::filesystem;

namespace {

const char* const kUninstallKey =
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{4E13F808-CE6D-4FF5-82F7-1DA5797AD7D5}";
// Where the custom page's values are kept; ProductName carries the version.
const char* const kDialogValuesKey = "HKCU\\SOFTWARE\\Kalvenstoke Examples\\Sample Notes 1.0";
// The file the launch program writes its command line into: the package
// names it in the user's temporary folder.
const char* const kFirstRunTrace = "SampleNotesFirstRun.txt";

bool HaveDisplayTools() {
  for (const char* program : {"Xvfb", "xdotool", "import"})
    if (RunProgram({"sh", "-c", std::string("command -v ") + program}).status != 0) return false;
  return true;
}

// The pictures the walk saved, in page order, each with the dialog it
// shows: "01-welcome.png WelcomeDlg".
std::vector<std::string> Pages(const std::string& folder) {
  std::vector<std::string> pages;
  std::istringstream lines(ReadFile(folder + "/pages.txt"));
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(Exists(folder + "/" + line.substr(0, line.find(' ')))) << line;
    pages.push_back(line);
  }
  return pages;
}

// The launch program's trace file wherever the prefix keeps the user's
// temporary folder, or empty when there is none.
std::string FindFirstRunTrace(const std::string& prefix) {
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(prefix + "/drive_c/users", ec))
    if (entry.path().filename() == kFirstRunTrace) return entry.path().string();
  return "";
}

// Runs the preview script on the package in the prefix of dir with these
// page steps; the pictures go to dir/outName. Wine's output is turned off
// as for every install here: the script adds the trace it reads itself.
Result Walk(const TempDir& dir, const std::string& package, const std::string& outName,
            const std::vector<std::string>& steps) {
  std::vector<std::string> argv{SourceDir() + "/scripts/preview-wizard.sh", "--prefix", dir.path(), package,
                                dir / outName};
  argv.insert(argv.end(), steps.begin(), steps.end());
  return RunProgram(argv, {"WINEDEBUG=-all"});
}

TEST(WineInstall, WizardInstallsIntoTheChosenFolderAndRemovesFromMaintenance) {
  REQUIRE_WINE();
  if (!HaveDisplayTools()) {
    if (RunningInCi()) FAIL() << "Xvfb, xdotool or ImageMagick is missing; CI must have them";
    GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is not installed";
  }
  TempDir dir;
  std::string package = PackTheSample(dir);
  ASSERT_FALSE(HasFailure());
  std::cout << "[   wine   ] pictures of the wizard's pages in " << dir.path() << "/install, /repair and /remove\n";

  // Next on every page; the license's Next is enabled by its accept box;
  // the folder page's field starts selected, so typing replaces it. The
  // product's own page starts at Next; Tab goes to Cancel, then down its
  // fields: the name (selected when reached, so typing replaces it), the
  // tip box (ticked at first: space unticks it), the colour list (F4 opens
  // it, the second entry is taken) and the paper sizes (Down moves to the
  // second).
  Result install =
      Walk(dir, package, "install",
           {"welcome:key alt+n", "license:key alt+a;key alt+n", "folder:type C:\\Tools\\Sample Notes;key Tab;key alt+n",
            "details:key Tab Tab;type Ada Lovelace;key Tab;key space;key Tab;key F4;key Home;key Down;key Return;"
            "key Tab;key Down;key alt+n",
            "setup-type:key alt+n", "ready:key alt+i", "finish:key alt+f"});
  ASSERT_EQ(install.status, 0) << install.err << ReadFile(dir / "install/msiexec.log");
  EXPECT_EQ(Pages(dir / "install"),
            (std::vector<std::string>{"01-welcome.png WelcomeDlg", "02-license.png LicenseAgreementDlg",
                                      "03-folder.png BrowseDlg", "04-details.png UserDetails",
                                      "05-setup-type.png SetupTypeDlg", "06-ready.png VerifyReadyDlg",
                                      "07-finish.png ExitDialog"}));

  // The files are in the chosen folder, and nowhere under Program Files.
  // (Each look into the prefix ends its server before the next walk, which
  // starts Wine on its own display.)
  const std::string chosen = dir / "wine/drive_c/Tools/Sample Notes";
  const std::string source = dir / "examples/sample/files/Sample Notes";
  for (const char* file : {"notes.cmd", "readme.txt", "docs/guide.txt"})
    EXPECT_EQ(ReadFile(chosen + "/" + file), ReadFile(source + "/" + file)) << file;
  {
    WinePrefix wine(dir.path());
    EXPECT_FALSE(Exists(wine.ProgramFilesFolder() + "/Sample Notes 1.0"));
    // The folder is kept with the product, where the next run reads it.
    auto product = wine.QueryKey(kUninstallKey);
    ASSERT_TRUE(product) << kUninstallKey;
    EXPECT_EQ((*product)["InstallLocation"].data, "C:\\Tools\\Sample Notes\\");
    // What the page's fields held when Next was pressed.
    auto values = wine.QueryKey(kDialogValuesKey);
    ASSERT_TRUE(values) << kDialogValuesKey;
    EXPECT_EQ(*values, (RegistryKey{{"UserName", {"REG_SZ", "Ada Lovelace"}},
                                    {"DailyTips", {"REG_SZ", ""}},
                                    {"NoteColour", {"REG_SZ", "blue"}},
                                    {"PaperSize", {"REG_SZ", "Letter"}}}));
  }
  // Finish started the launch program, with the package's parameters: the
  // trace file's Windows path, where the program wrote its command line.
  std::string trace = FindFirstRunTrace(dir / "wine");
  ASSERT_NE(trace, "") << "the launch program did not run";
  std::string windowsTrace = "C:\\" + fs::relative(trace, dir / "wine/drive_c").string();
  std::replace(windowsTrace.begin(), windowsTrace.end(), '/', '\\');
  std::string commandLine = ReadFile(trace);
  EXPECT_TRUE(commandLine.ends_with(" " + windowsTrace)) << commandLine;
  fs::remove(trace);

  // Opened again, the wizard offers repair and removal: Repair is chosen,
  // then Next leads on, and the last page says the product was repaired
  // (its picture shows it).
  scenario::Result repair = Walk(dir, package, "repair",
                       {"maintenance-welcome:key alt+n", "repair-or-remove:key alt+r;key alt+n",
                        "verify-repair:key alt+r", "finish:key alt+f"});
  ASSERT_EQ(repair.status, 0) << repair.err << ReadFile(dir / "repair/msiexec.log");
  EXPECT_EQ(Pages(dir / "repair"),
            (std::vector<std::string>{"01-maintenance-welcome.png MaintenanceWelcomeDlg",
                                      "02-repair-or-remove.png MaintenanceTypeDlg",
                                      "03-verify-repair.png VerifyRepairDlg", "04-finish.png ExitDialog"}));
  for (const char* file : {"notes.cmd", "readme.txt", "docs/guide.txt"})
    EXPECT_EQ(ReadFile(chosen + "/" + file), ReadFile(source + "/" + file)) << file;
  trace = FindFirstRunTrace(dir / "wine");
  if (!trace.empty()) fs::remove(trace);

  // Remove takes the files out of the chosen folder and the product off
  // the machine. The Finish button that ends a removal starts nothing.
  scenario::Result remove = Walk(dir, package, "remove",
                       {"maintenance-welcome:key alt+n", "repair-or-remove:key alt+m;key alt+n",
                        "verify-remove:key alt+r", "finish:key alt+f"});
  ASSERT_EQ(remove.status, 0) << remove.err << ReadFile(dir / "remove/msiexec.log");
  EXPECT_EQ(Pages(dir / "remove"),
            (std::vector<std::string>{"01-maintenance-welcome.png MaintenanceWelcomeDlg",
                                      "02-repair-or-remove.png MaintenanceTypeDlg",
                                      "03-verify-remove.png VerifyRemoveDlg", "04-finish.png ExitDialog"}));
  for (const char* file : {"notes.cmd", "readme.txt", "docs/guide.txt"})
    EXPECT_FALSE(Exists(chosen + "/" + file)) << file;
  EXPECT_EQ(FindFirstRunTrace(dir / "wine"), "") << "the launch program ran after the removal";
  WinePrefix wine(dir.path());
  EXPECT_FALSE(wine.QueryKey(kUninstallKey)) << "the product is still registered";
  // (The registry values and the font stay behind here: this Wine reads a
  // feature whose component has a registry key path as installed from
  // source, and its removal from the wizard keeps such components. A
  // silent removal takes them, see SampleProductInstallsAndUninstalls.)
}

// A folder that cannot be made is refused on the folder page, with the
// reason, before anything is installed: one on a drive that does not
// exist, one below a file. Escape there asks before it cancels, as Cancel
// does, and the wizard ends on its cancelled page.
TEST(WineInstall, WizardRefusesAFolderThatCannotBeMadeAndAsksBeforeCancelling) {
  REQUIRE_WINE();
  if (!HaveDisplayTools()) {
    if (RunningInCi()) FAIL() << "Xvfb, xdotool or ImageMagick is missing; CI must have them";
    GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is not installed";
  }
  TempDir dir;
  std::string package = PackTheSample(dir);
  ASSERT_FALSE(HasFailure());
  // Back from the notice, the focus is on Next: two Tabs reach the path.
  Result walk =
      Walk(dir, package, "refused",
           {"welcome:key alt+n", "license:key alt+a;key alt+n", "folder:type Q:\\Sample Notes;key Tab;key alt+n",
            "missing-drive:key Return",
            "folder-again:key Tab Tab;key ctrl+a;type C:\\windows\\win.ini\\Sample Notes;key Tab;key alt+n",
            "file-in-the-way:key Return", "folder-third:key Escape", "cancel:key alt+y", "cancelled:key alt+f"});
  // A cancelled install: 1602 on Windows, 0 from this Wine's msiexec.
  EXPECT_TRUE(walk.status == 0 || walk.status == 1602) << walk.status << walk.err;
  // The folder page comes back when the notice closes; the trace names the
  // dialog made last, so its pictures are listed under the notice's name.
  EXPECT_EQ(Pages(dir / "refused"),
            (std::vector<std::string>{"01-welcome.png WelcomeDlg", "02-license.png LicenseAgreementDlg",
                                      "03-folder.png BrowseDlg", "04-missing-drive.png FolderRefusedDlg",
                                      "05-folder-again.png FolderRefusedDlg", "06-file-in-the-way.png FolderRefusedDlg",
                                      "07-folder-third.png FolderRefusedDlg", "08-cancel.png CancelDlg",
                                      "09-cancelled.png UserExit"}));
  WinePrefix wine(dir.path());
  EXPECT_FALSE(wine.QueryKey(kUninstallKey)) << "the product was registered";
}

// The sample started over a newer version of itself ends on the refusal
// page, which names it and its version, and leaves the newer one as it was.
TEST(WineInstall, WizardOfAnOlderVersionShowsTheRefusalPage) {
  REQUIRE_WINE();
  if (!HaveDisplayTools()) {
    if (RunningInCi()) FAIL() << "Xvfb, xdotool or ImageMagick is missing; CI must have them";
    GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is not installed";
  }
  TempDir dir;
  std::string older = PackTheSample(dir);
  ASSERT_FALSE(HasFailure());
  // Version 2.0 of the same product: its own product and package codes.
  std::string document = ReadFile(dir / "examples/sample/app.xml");
  for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"<VERSION>1.0</VERSION>", "<VERSION>2.0</VERSION>"},
           {"{4E13F808-CE6D-4FF5-82F7-1DA5797AD7D5}", "{4E13F808-CE6D-4FF5-82F7-1DA5797AD7D6}"},
           {"{5D0D94B3-37C1-4D48-9F85-6061AE1D3C57}", "{5D0D94B3-37C1-4D48-9F85-6061AE1D3C58}"}}) {
    std::size_t at = document.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    document.replace(at, from.size(), to);
  }
  WriteFile(dir / "examples/sample/newer.xml", document);
  scenario::Result pack = RunProgramIn(dir.path(), {BuildDir() + "/kalvenstoke-pack", "examples/sample/newer.xml"},
                             {"TMPDIR=" + dir / "staging"});
  ASSERT_EQ(pack.status, 0) << pack.err;
  const std::string newerCode = "{4E13F808-CE6D-4FF5-82F7-1DA5797AD7D6}";
  {
    WinePrefix wine(dir.path());
    std::string failure;
    ASSERT_TRUE(wine.Create(&failure)) << failure;
    scenario::Result install = wine.Msiexec({"/i", WinePrefix::WindowsPath(dir / "examples/sample/newer.msi"), "/qn", "/l*v",
                                   WinePrefix::WindowsPath(dir / "newer.log")});
    ASSERT_EQ(install.status, 0) << ReadFile(dir / "newer.log");
  }
  scenario::Result walk = Walk(dir, older, "older", {"refused:key alt+f"});
  // Finish on the refusal page ends the installer as a cancelled install
  // does: nothing was installed.
  EXPECT_TRUE(walk.status == 0 || walk.status == 1602) << walk.status << walk.err;
  EXPECT_EQ(Pages(dir / "older"), (std::vector<std::string>{"01-refused.png DowngradeDlg"}));
  WinePrefix wine(dir.path());
  EXPECT_TRUE(wine.QueryKey(std::string(kUninstallKey).replace(std::string(kUninstallKey).rfind('{'), 38, newerCode)));
  EXPECT_FALSE(wine.QueryKey(kUninstallKey)) << "the older version was registered";
}

// Without the wizard: INSTALLDIR on msiexec's command line places the
// whole tree, and removal, given no folder, finds it there.
TEST(WineInstall, InstallFolderFromTheCommandLineIsKeptForRemoval) {
  REQUIRE_WINE();
  TempDir dir;
  std::string package = PackTheSample(dir);
  ASSERT_FALSE(HasFailure());
  WinePrefix wine(dir.path());
  std::string failure;
  ASSERT_TRUE(wine.Create(&failure)) << failure;

  scenario::Result install = wine.Msiexec({"/i", WinePrefix::WindowsPath(package), "INSTALLDIR=C:\\Tools\\App", "/qn", "/l*v",
                                 WinePrefix::WindowsPath(dir / "install.log")});
  ASSERT_EQ(install.status, 0) << ReadFile(dir / "install.log");
  const std::string chosen = wine.path() + "/drive_c/Tools/App";
  const std::string source = dir / "examples/sample/files/Sample Notes";
  for (const char* file : {"notes.cmd", "readme.txt", "docs/guide.txt"})
    EXPECT_EQ(ReadFile(chosen + "/" + file), ReadFile(source + "/" + file)) << file;
  EXPECT_FALSE(Exists(wine.ProgramFilesFolder() + "/Sample Notes 1.0"));

  scenario::Result remove = wine.Msiexec(
      {"/x", WinePrefix::WindowsPath(package), "/qn", "/l*v", WinePrefix::WindowsPath(dir / "remove.log")});
  ASSERT_EQ(remove.status, 0) << ReadFile(dir / "remove.log");
  for (const char* file : {"notes.cmd", "readme.txt", "docs/guide.txt"})
    EXPECT_FALSE(Exists(chosen + "/" + file)) << file;
  EXPECT_FALSE(wine.QueryKey(kUninstallKey)) << "the product is still registered";
}

}  // namespace
