// The sample product (examples/sample) built with kalvenstoke-pack and
// installed for real under Wine: every file of its install tree, its
// registry values, shortcuts, icon and font land, and the values of its
// custom dialog, given on the command line, arrive under the product's key;
// uninstalling removes them all.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "tests/sample_package.h"
#include "tests/scenario.h"
#include "tests/wine_prefix.h"

using namespace scenario;
namespace fs = std::filesystem;

namespace {

const char* const kProductCode = "{4E13F808-CE6D-4FF5-82F7-1DA5797AD7D5}";
const char* const kMachineKey = "HKLM\\SOFTWARE\\Kalvenstoke Examples\\Sample Notes";
const char* const kUserKey = "HKCU\\Software\\Kalvenstoke Examples\\Sample Notes\\Window";
// ProductName carries the version.
const char* const kDialogValuesKey = "HKCU\\SOFTWARE\\Kalvenstoke Examples\\Sample Notes 1.0";
const char* const kFontsKey = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const char* const kFontValue = "Sample Notes Sans Regular (TrueType)";

// The sample's install tree, as paths relative to its top folder.
std::vector<std::string> SampleFiles(const std::string& top) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(top))
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), top).string());
  return files;
}

TEST(WineInstall, SampleProductInstallsAndUninstalls) {
  REQUIRE_WINE();
  TempDir dir;
  std::string package = PackTheSample(dir);
  ASSERT_FALSE(HasFailure());

  WinePrefix wine(dir.path());
  std::string failure;
  ASSERT_TRUE(wine.Create(&failure)) << failure;
  std::cout << "[   wine   ] fresh prefix made in " << wine.creationSeconds() << " s\n";

  // The custom dialog's properties, as a silent install takes them; the box
  // keeps its initial tick.
  scenario::Result install = wine.Msiexec({"/i", WinePrefix::WindowsPath(package), "/qn", "KALVENSTOKEUSERNAME=Ada",
                                 "KALVENSTOKENOTECOLOUR=blue", "KALVENSTOKEPAPERSIZE=Letter", "/l*v",
                                 WinePrefix::WindowsPath(dir / "install.log")});
  ASSERT_EQ(install.status, 0) << ReadFile(dir / "install.log");
  std::cout << "[   wine   ] installed in " << wine.lastSeconds() << " s\n";

  // Every file of the tree, with its source's bytes.
  const std::string source = dir / "examples/sample/files/Sample Notes";
  const std::string installed = wine.ProgramFilesFolder() + "/Sample Notes 1.0";
  std::vector<std::string> files = SampleFiles(source);
  ASSERT_EQ(files.size(), 3u);
  for (const std::string& file : files) {
    ASSERT_TRUE(Exists(installed + "/" + file)) << file;
    EXPECT_EQ(ReadFile(installed + "/" + file), ReadFile(source + "/" + file)) << file;
  }
  EXPECT_EQ(ReadFile(wine.FontsFolder() + "/notessans.ttf"), ReadFile(dir / "examples/sample/notessans.ttf"));
  auto fonts = wine.QueryKey(kFontsKey);
  ASSERT_TRUE(fonts);
  EXPECT_EQ((*fonts)[kFontValue].data, "C:\\windows\\Fonts\\notessans.ttf");

  // The registration script's values, each in its type, under both keys.
  auto machine = wine.QueryKey(kMachineKey);
  ASSERT_TRUE(machine) << kMachineKey;
  const std::string folder = "C:\\Program Files (x86)\\Sample Notes 1.0\\";
  const RegistryKey machineValues = {
      {"(Default)", {"REG_SZ", "Sample Notes"}},
      {"Version", {"REG_SZ", "1.0"}},
      {"Program", {"REG_SZ", folder + "notes.cmd"}},
      {"InstallFolder", {"REG_SZ", folder}},
      {"Launches", {"REG_DWORD", "0x1f"}},
      {"Colours", {"REG_BINARY", "0102FF"}},
      {"NotesFolder", {"REG_EXPAND_SZ", "%USERPROFILE%\\Notes"}},
      {"Recent", {"REG_MULTI_SZ", "a.txt\\0b.txt"}},
  };
  EXPECT_EQ(*machine, machineValues);
  auto user = wine.QueryKey(kUserKey);
  ASSERT_TRUE(user) << kUserKey;
  const RegistryKey userValues = {
      {"(Default)", {"REG_SZ", "Main window"}},
      {"Title", {"REG_SZ", "Sample \"Notes\""}},
      {"Backup", {"REG_SZ", "C:\\Notes\\Backup"}},
  };
  EXPECT_EQ(*user, userValues);

  auto dialogValues = wine.QueryKey(kDialogValuesKey);
  ASSERT_TRUE(dialogValues) << kDialogValuesKey;
  const RegistryKey enteredValues = {
      {"UserName", {"REG_SZ", "Ada"}},
      {"DailyTips", {"REG_SZ", "Show a tip every day"}},
      {"NoteColour", {"REG_SZ", "blue"}},
      {"PaperSize", {"REG_SZ", "Letter"}},
  };
  EXPECT_EQ(*dialogValues, enteredValues);
  // The launch program starts from the wizard's Finish button only, which a
  // silent install never shows.
  for (const auto& entry : fs::recursive_directory_iterator(wine.path() + "/drive_c/users"))
    EXPECT_NE(entry.path().filename(), "SampleNotesFirstRun.txt") << entry.path();

  // The shortcuts, and the icon they show, published with the product.
  const std::string programGroup = wine.ProgramMenuFolder() + "/Sample Notes 1.0";
  EXPECT_TRUE(Exists(programGroup + "/Sample Notes.lnk"));
  EXPECT_TRUE(Exists(programGroup + "/Sample Notes Guide.lnk"));
  auto onADesktop = [&] {
    for (const std::string& desktop : wine.DesktopFolders())
      if (Exists(desktop + "/Sample Notes.lnk")) return true;
    return false;
  };
  EXPECT_TRUE(onADesktop());
  EXPECT_EQ(ReadFile(wine.path() + "/drive_c/windows/Installer/" + kProductCode + "/notes.ico"),
            ReadFile(dir / "examples/sample/notes.ico"));

  scenario::Result uninstall = wine.Msiexec(
      {"/x", WinePrefix::WindowsPath(package), "/qn", "/l*v", WinePrefix::WindowsPath(dir / "uninstall.log")});
  ASSERT_EQ(uninstall.status, 0) << ReadFile(dir / "uninstall.log");
  std::cout << "[   wine   ] uninstalled in " << wine.lastSeconds() << " s\n";
  EXPECT_FALSE(Exists(installed));
  EXPECT_FALSE(Exists(wine.FontsFolder() + "/notessans.ttf"));
  fonts = wine.QueryKey(kFontsKey);
  EXPECT_FALSE(fonts && fonts->count(kFontValue));
  EXPECT_FALSE(wine.QueryKey(kMachineKey));
  EXPECT_FALSE(wine.QueryKey(kUserKey));
  EXPECT_FALSE(wine.QueryKey(kDialogValuesKey));
  EXPECT_FALSE(Exists(programGroup));
  EXPECT_FALSE(onADesktop());
  EXPECT_FALSE(
      wine.QueryKey(std::string("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kProductCode));
}

}  // namespace
