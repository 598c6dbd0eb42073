// The template's install sequences, proven under Wine on a package made
// here by hand: the template's own tables plus the rows a build pass writes
// (directories, files, components, features, registry values, shortcuts,
// an icon, a font), compiled by compile_template, with the files in a
// cabinet beside the package made by gcab. Installs, repairs and
// uninstalls, each checked on the prefix.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "tests/scenario.h"
#include "tests/wine_prefix.h"

using namespace scenario;
namespace fs = std::filesystem;

namespace {

const char* const kProductCode = "{8D7A2C31-6B1E-4F0A-9C55-3E2B7A1D0F11}";

// Appends rows to a table of the text tables: fields joined by tabs, lines
// ended by CR LF, like the files they extend.
void AppendRows(const std::string& tables, const std::string& table,
                const std::vector<std::vector<std::string>>& rows) {
  std::ofstream out(tables + "/" + table + ".idt", std::ios::binary | std::ios::app);
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) out << (i ? "\t" : "") << row[i];
    out << "\r\n";
  }
}

struct HandMadePackage {
  std::string package;
  std::string files;  // the sources, under their File keys
};

// The package in dir/package/hand made.msi with its cabinet test.cab.
HandMadePackage MakePackage(const TempDir& dir) {
  std::string tables = dir / "tables";
  fs::create_directories(tables + "/Icon");
  for (const auto& entry : fs::directory_iterator(SourceDir() + "/template"))
    if (entry.path().extension() == ".idt" || entry.path().filename() == "SummaryInformation.txt")
      fs::copy_file(entry.path(), tables + "/" + entry.path().filename().string());
  fs::copy(SourceDir() + "/template/Binary", tables + "/Binary");  // the wizard's pictures
  fs::copy_file(SourceDir() + "/examples/sample/notes.ico", tables + "/Icon/notes.ico");

  AppendRows(tables, "Property",
             {{"ProductCode", kProductCode},
              {"ProductName", "Hand Made 1.0"},
              {"ProductVersion", "1.0"},
              {"Manufacturer", "Acme Inc"},
              {"UpgradeCode", "{8D7A2C31-6B1E-4F0A-9C55-3E2B7A1D0F12}"}});
  AppendRows(tables, "Directory",
             {{"APPDIR", "ProgramFilesFolder", "HANDMADE|Hand Made 1.0"},
              {"APPDIR_DOCS", "APPDIR", "DOCS|docs"},
              {"ProgramGroup", "ProgramMenuFolder", "HANDMADE|Hand Made 1.0"}});
  AppendRows(tables, "Component",
             {{"Main", "{8D7A2C31-6B1E-4F0A-9C55-3E2B7A1D0F13}", "APPDIR", "0", "", "_0000001.___"},
              {"Docs", "{8D7A2C31-6B1E-4F0A-9C55-3E2B7A1D0F15}", "APPDIR_DOCS", "0", "", "_0000003.___"},
              {"Settings", "{8D7A2C31-6B1E-4F0A-9C55-3E2B7A1D0F14}", "APPDIR", "4", "", "Version"},
              // The fonts' component, and the permanent one that holds the
              // fonts folder, as a build pass adds them for a font.
              {"Font", "{8D7A2C31-6B1E-4F0A-9C55-3E2B7A1D0F16}", "FontsFolder", "0", "", "_0000004.___"},
              {"_SystemFolder_FontsFolder", "{8D7A2C31-6B1E-4F0A-9C55-3E2B7A1D0F17}", "FontsFolder", "16", "", ""}});
  AppendRows(tables, "CreateFolder", {{"FontsFolder", "_SystemFolder_FontsFolder"}});
  // A feature tree like a build pass writes it: the launcher feature is
  // keyed by its component's first file, which the shortcuts name.
  AppendRows(tables, "Feature",
             {{"Complete", "", "Everything", "", "1", "1", "APPDIR", "0"},
              {"_0000001.___", "Complete", "Launcher", "Launcher [feature shortcut]", "2", "1", "", "0"}});
  AppendRows(tables, "FeatureComponents",
             {{"_0000001.___", "Main"},
              {"Complete", "Docs"},
              {"Complete", "Settings"},
              {"Complete", "Font"},
              {"Complete", "_SystemFolder_FontsFolder"}});
  AppendRows(tables, "File",
             {{"_0000001.___", "Main", "HANDMADE.EXE|Hand Made.exe", "13", "", "", "0", "1"},
              {"_0000002.___", "Main", "README.TXT|Read Me.txt", "18", "", "", "0", "2"},
              {"_0000003.___", "Docs", "GUIDE.TXT|guide.txt", "7", "", "", "0", "3"},
              {"_0000004.___", "Font", "NOTESANS.TTF|notessans.ttf", "1580", "", "", "0", "4"}});
  AppendRows(tables, "Font", {{"_0000004.___", ""}});
  AppendRows(tables, "Icon", {{"notes.ico", "notes.ico"}});
  AppendRows(tables, "Registry",
             {{"Version", "2", "Software\\Acme\\Hand Made", "Version", "1.0", "Settings"},
              {"Count", "2", "Software\\Acme\\Hand Made", "Count", "#31", "Settings"},
              {"Program", "2", "Software\\Acme\\Hand Made", "Program", "[#_0000001.___]", "Settings"},
              {"User", "1", "Software\\Acme\\Hand Made", "User", "someone", "Settings"}});
  AppendRows(tables, "Shortcut",
             {{"HandMade.exe1", "DesktopFolder", "HANDMADE|Hand Made App", "Main", "_0000001.___", "", "Hand Made App",
               "", "notes.ico", "", "", ""},
              {"HandMade.exe2", "ProgramGroup", "HANDMADE|Hand Made App", "Main", "_0000001.___", "", "Hand Made App",
               "", "notes.ico", "", "", ""}});
  AppendRows(tables, "RemoveFile", {{"ProgramGroup", "Main", "", "ProgramGroup", "2"}});
  AppendRows(tables, "Media", {{"1", "9999", "", "test.cab", "", ""}});

  HandMadePackage made{dir / "package/hand made.msi", dir / "files"};
  fs::create_directories(dir / "package");
  WriteFile(made.files + "/_0000001.___", "MZ hand made\n");
  WriteFile(made.files + "/_0000002.___", "Read me, please\n\n");
  WriteFile(made.files + "/_0000003.___", "Guide\r\n");
  fs::copy_file(SourceDir() + "/examples/sample/notessans.ttf", made.files + "/_0000004.___");

  scenario::Result compiled = RunProgram({BuildDir() + "/compile_template", tables, made.package});
  EXPECT_EQ(compiled.status, 0) << compiled.err;
  std::vector<std::string> gcab{"gcab", "--create", "--nopath", dir / "package/test.cab"};
  for (const char* key : {"_0000001.___", "_0000002.___", "_0000003.___", "_0000004.___"})
    gcab.push_back(made.files + "/" + key);
  scenario::Result cabinet = RunProgram(gcab);
  EXPECT_EQ(cabinet.status, 0) << cabinet.err;
  return made;
}

TEST(WineInstall, TemplateSequencesInstallRepairAndRemoveAPackage) {
  REQUIRE_WINE();
  TempDir dir;
  HandMadePackage made = MakePackage(dir);
  ASSERT_FALSE(HasFailure());

  WinePrefix wine(dir.path());
  std::string failure;
  ASSERT_TRUE(wine.Create(&failure)) << failure;
  std::cout << "[   wine   ] fresh prefix made in " << wine.creationSeconds() << " s\n";

  const std::string package = WinePrefix::WindowsPath(made.package);
  scenario::Result install = wine.Msiexec({"/i", package, "/qn", "/l*v", WinePrefix::WindowsPath(dir / "install.log")});
  ASSERT_EQ(install.status, 0) << ReadFile(dir / "install.log");
  std::cout << "[   wine   ] installed in " << wine.lastSeconds() << " s\n";

  // Files under their long names, in their components' folders.
  const std::string app = wine.ProgramFilesFolder() + "/Hand Made 1.0";
  EXPECT_EQ(ReadFile(app + "/Hand Made.exe"), "MZ hand made\n");
  EXPECT_EQ(ReadFile(app + "/Read Me.txt"), "Read me, please\n\n");
  EXPECT_EQ(ReadFile(app + "/docs/guide.txt"), "Guide\r\n");
  EXPECT_EQ(ReadFile(wine.FontsFolder() + "/notessans.ttf"), ReadFile(made.files + "/_0000004.___"));

  // Registry values in the installer's notations, the file reference
  // resolved to the installed file.
  auto values = wine.QueryKey("HKLM\\Software\\Acme\\Hand Made");
  ASSERT_TRUE(values);
  EXPECT_EQ((*values)["Version"], (RegistryValue{"REG_SZ", "1.0"}));
  EXPECT_EQ((*values)["Count"], (RegistryValue{"REG_DWORD", "0x1f"}));
  EXPECT_EQ((*values)["Program"].data, "C:\\Program Files (x86)\\Hand Made 1.0\\Hand Made.exe");
  auto user = wine.QueryKey("HKCU\\Software\\Acme\\Hand Made");
  ASSERT_TRUE(user);
  EXPECT_EQ((*user)["User"], (RegistryValue{"REG_SZ", "someone"}));
  auto fonts = wine.QueryKey("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts");
  ASSERT_TRUE(fonts);
  EXPECT_EQ((*fonts)["Sample Notes Sans Regular (TrueType)"].data, "C:\\windows\\Fonts\\notessans.ttf");
  auto product =
      wine.QueryKey(std::string("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kProductCode);
  ASSERT_TRUE(product);
  EXPECT_EQ((*product)["DisplayName"].data, "Hand Made 1.0");
  // The Icon row's stream, published for the shortcuts to show.
  EXPECT_EQ(ReadFile(wine.path() + "/drive_c/windows/Installer/" + kProductCode + "/notes.ico"),
            ReadFile(SourceDir() + "/examples/sample/notes.ico"));

  // Shortcuts on a desktop and in the program group.
  const std::string programGroup = wine.ProgramMenuFolder() + "/Hand Made 1.0";
  EXPECT_TRUE(Exists(programGroup + "/Hand Made App.lnk"));
  auto onADesktop = [&](const std::string& name) {
    for (const std::string& desktop : wine.DesktopFolders())
      if (Exists(desktop + "/" + name)) return true;
    return false;
  };
  EXPECT_TRUE(onADesktop("Hand Made App.lnk"));

  // Repair brings back a file that went missing.
  fs::remove(app + "/Read Me.txt");
  scenario::Result repair = wine.Msiexec({"/i", package, "REINSTALL=ALL", "REINSTALLMODE=omus", "/qn"});
  EXPECT_EQ(repair.status, 0);
  EXPECT_EQ(ReadFile(app + "/Read Me.txt"), "Read me, please\n\n");

  scenario::Result uninstall = wine.Msiexec({"/x", package, "/qn", "/l*v", WinePrefix::WindowsPath(dir / "uninstall.log")});
  ASSERT_EQ(uninstall.status, 0) << ReadFile(dir / "uninstall.log");
  EXPECT_FALSE(Exists(app));
  EXPECT_FALSE(Exists(wine.FontsFolder() + "/notessans.ttf"));
  EXPECT_FALSE(Exists(programGroup));
  EXPECT_FALSE(onADesktop("Hand Made App.lnk"));
  EXPECT_FALSE(wine.QueryKey("HKLM\\Software\\Acme\\Hand Made"));
  EXPECT_FALSE(wine.QueryKey("HKCU\\Software\\Acme\\Hand Made"));
  fonts = wine.QueryKey("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts");
  EXPECT_FALSE(fonts && fonts->count("Sample Notes Sans Regular (TrueType)"));
  EXPECT_FALSE(
      wine.QueryKey(std::string("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kProductCode));
}

}  // namespace
