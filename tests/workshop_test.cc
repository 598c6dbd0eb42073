// The realistic example (examples/workshop): packed with kalvenstoke-pack it
// passes the strict package check, holds every part its document names, and
// installs silently under Wine: its service runs, its file type opens charts,
// and the removal leaves nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>

#include "tests/sample_package.h"
#include "tests/scenario.h"
#include "tests/wine_prefix.h"

using namespace scenario;
namespace fs = std::filesystem;

namespace {

const char* const kProductCode = "{6A1C3E52-0B7D-4F29-93E4-5D8B1A7C0F36}";
const char* const kMachineKey = "HKLM\\SOFTWARE\\Kalvenstoke Examples\\Harbour Draw";
const char* const kDialogValuesKey = "HKCU\\SOFTWARE\\Kalvenstoke Examples\\Harbour Draw 2.4.1";

std::set<std::string> Column(const std::vector<Row>& rows, std::size_t column) {
  std::set<std::string> values;
  for (const Row& row : rows)
    if (row.size() > column) values.insert(row[column]);
  return values;
}

TEST(Workshop, PackageIsCleanAndHoldsEveryPart) {
  TempDir dir;
  const std::string package = PackExample(dir, "workshop");
  ASSERT_FALSE(HasFailure());
  scenario::Result check =
      RunProgram({BuildDir() + "/kalvenstoke-pack", "--strict", "--skip", "ICE33,ICE50,ICE69", "--check-package", package});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(WithoutExplainedWarnings(check.err), UnsignedPackageWarning(package));

  EXPECT_EQ(ExportTable(package, "File").size(), 9u);      // eight in the tree and the font
  EXPECT_EQ(ExportTable(package, "Shortcut").size(), 4u);  // desktop and program group, converter, guide
  EXPECT_EQ(Column(ExportTable(package, "Shortcut"), 1).count("DesktopFolder"), 1u);
  // The icon, and its copies named with the extensions of the advertised
  // shortcuts' key files (draw.cmd, guide.txt).
  EXPECT_EQ(Column(ExportTable(package, "Icon"), 0), (std::set<std::string>{"draw.ico", "draw.cmd", "draw.txt"}));
  EXPECT_EQ(ExportTable(package, "Font").size(), 1u);
  EXPECT_FALSE(ExportTable(package, "Registry").empty());
  EXPECT_FALSE(ExportTable(package, "RemoveRegistry").empty());
  // Every input of the dialogs keeps its value, "Units" too, whose name the
  // registration script's Canvas value has already given a row key.
  std::set<std::string> kept;
  for (const Row& row : ExportTable(package, "Registry"))
    if (row.size() > 5 && row[5] == "DialogValues") kept.insert(row[3]);
  EXPECT_EQ(kept, (std::set<std::string>{"Owner", "Office", "SignCharts", "Role", "Units", "ShowGrid", "DepthStep",
                                         "Palette"}));
  // The service, the chart file type and the two actions.
  EXPECT_EQ(Column(ExportTable(package, "ServiceInstall"), 1), (std::set<std::string>{"HarbourDrawSync"}));
  EXPECT_EQ(Column(ExportTable(package, "ServiceControl"), 2), (std::set<std::string>{"161"}));
  EXPECT_EQ(Column(ExportTable(package, "Registry"), 2).count(".chart"), 1u);
  const std::set<std::string> actions = Column(ExportTable(package, "InstallExecuteSequence"), 0);
  EXPECT_TRUE(actions.count("PrepareTemplates") && actions.count("SayGoodbye") && actions.count("StartServices"));
  // Both dialogs of its own, each with every control type.
  const std::set<std::string> dialogs = Column(ExportTable(package, "Dialog"), 0);
  EXPECT_TRUE(dialogs.count("ChartOwner") && dialogs.count("DrawingPreferences")) << dialogs.size();
  for (const char* dialog : {"ChartOwner", "DrawingPreferences"}) {
    std::set<std::string> types;
    for (const Row& row : ExportTable(package, "Control"))
      if (row.size() > 2 && row[0] == dialog) types.insert(row[2]);
    for (const char* type : {"Text", "Edit", "CheckBox", "ComboBox", "RadioButtonGroup"})
      EXPECT_TRUE(types.count(type)) << dialog << " " << type;
  }
  // The custom setup page opens with the description of the part at the
  // head of its tree, before any part is selected.
  for (const Row& row : ExportTable(package, "Control"))
    if (row.size() > 9 && row[0] == "CustomizeDlg" && row[1] == "ItemDescription") {
      EXPECT_EQ(row[9], "The drawing program, its tools, guide and templates");
    }
  // The converter's shortcut opens the templates' blank chart, minimised,
  // in the top folder, from Ctrl+Alt+H; the others start in their file's
  // folder.
  std::string chart;
  for (const Row& row : ExportTable(package, "File"))
    if (row.size() > 2 && row[2].ends_with("|blank.chart")) chart = row[0];
  ASSERT_FALSE(chart.empty());
  auto shortcuts = ExportTable(package, "Shortcut");
  Row converter = FindRow(shortcuts, "convert.cmd1");
  ASSERT_EQ(converter.size(), 12u);
  // Arguments, Hotkey, ShowCmd, WkDir.
  EXPECT_EQ((Row{converter[5], converter[7], converter[10], converter[11]}),
            (Row{"\"[#" + chart + "]\"", "1608", "7", "EXAMPLES_WORKSHOP_FILES_HARBOURDRAW"}));
  EXPECT_EQ(FindRow(shortcuts, "guide.txt1")[11], "EXAMPLES_WORKSHOP_FILES_HARBOURDRAW_DOCS");
}

TEST(WineInstall, WorkshopInstallsSilentlyAndUninstalls) {
  REQUIRE_WINE();
  TempDir dir;
  const std::string package = PackExample(dir, "workshop");
  ASSERT_FALSE(HasFailure());
  WinePrefix wine(dir.path());
  std::string failure;
  ASSERT_TRUE(wine.Create(&failure)) << failure;

  scenario::Result install =
      wine.Msiexec({"/i", WinePrefix::WindowsPath(package), "/qn", "KALVENSTOKEOWNER=Grace", "KALVENSTOKEUNITS=fathoms",
                    "/l*v", WinePrefix::WindowsPath(dir / "install.log")});
  ASSERT_EQ(install.status, 0) << ReadFile(dir / "install.log");
  std::cout << "[   wine   ] installed in " << wine.lastSeconds() << " s\n";

  const std::string source = dir / "examples/workshop/files/Harbour Draw";
  const std::string installed = wine.ProgramFilesFolder() + "/Harbour Draw";
  for (const char* file : {"draw.cmd", "readme.txt", "bin/convert.cmd", "bin/plugins.ini", "docs/guide.txt",
                           "docs/tutorials/first_steps.txt"}) {
    ASSERT_TRUE(Exists(installed + "/" + file)) << file;
    EXPECT_EQ(ReadFile(installed + "/" + file), ReadFile(source + "/" + file)) << file;
  }
  // The templates' feature is of level 3: a typical install leaves it out.
  EXPECT_FALSE(Exists(installed + "/templates/blank.chart"));
  EXPECT_TRUE(Exists(wine.FontsFolder() + "/drawsans.ttf"));

  auto machine = wine.QueryKey(kMachineKey);
  ASSERT_TRUE(machine) << kMachineKey;
  const std::string folder = "C:\\Program Files (x86)\\Harbour Draw\\";
  EXPECT_EQ((*machine)["Program"].data, folder + "draw.cmd");
  EXPECT_EQ((*machine)["Converter"].data, folder + "bin\\convert.cmd");
  EXPECT_EQ((*machine)["InstallFolder"].data, folder);
  auto dialogValues = wine.QueryKey(kDialogValuesKey);
  ASSERT_TRUE(dialogValues) << kDialogValuesKey;
  EXPECT_EQ((*dialogValues)["Owner"].data, "Grace");
  EXPECT_EQ((*dialogValues)["Units"].data, "fathoms");
  EXPECT_EQ((*dialogValues)["Palette"].data, "classic");

  // The service is registered to start with the system and runs; a chart
  // opens in the program.
  const std::string serviceKey = "HKLM\\System\\CurrentControlSet\\Services\\HarbourDrawSync";
  auto service = wine.QueryKey(serviceKey);
  ASSERT_TRUE(service) << serviceKey;
  EXPECT_EQ((*service)["Start"], (RegistryValue{"REG_DWORD", "0x2"}));
  EXPECT_NE((*service)["ImagePath"].data.find(folder + "bin\\drawsync.exe"), std::string::npos);
  scenario::Result query = wine.Run({"sc", "query", "HarbourDrawSync"});
  EXPECT_NE(query.out.find("RUNNING"), std::string::npos) << query.out << query.err;
  const std::string commandKey = "HKCR\\HarbourDraw.Chart\\shell\\open\\command";
  EXPECT_EQ(wine.QueryKey(commandKey), (RegistryKey{{"(Default)", {"REG_SZ", "\"" + folder + "draw.cmd\" \"%1\""}}}));

  const std::string programGroup = wine.ProgramMenuFolder() + "/Harbour Draw 2.4.1";
  for (const char* shortcut : {"Harbour Draw.lnk", "Harbour Draw Converter.lnk", "Harbour Draw Guide.lnk"})
    EXPECT_TRUE(Exists(programGroup + "/" + shortcut)) << shortcut;
  const std::vector<std::string> desktops = wine.DesktopFolders();
  EXPECT_TRUE(std::any_of(desktops.begin(), desktops.end(),
                          [](const std::string& desktop) { return Exists(desktop + "/Harbour Draw.lnk"); }));

  // A new process sees the tools' folder on PATH; the settings file names
  // the templates' folder.
  scenario::Result path = wine.Run({"cmd", "/c", "echo", "%PATH%"});
  EXPECT_NE(path.out.find(";" + folder + "bin"), std::string::npos) << path.out;
  EXPECT_NE(ReadFile(installed + "/harbour.ini").find("Templates=" + folder + "templates"), std::string::npos);
  auto userEnvironment = wine.QueryKey("HKCU\\Environment");
  ASSERT_TRUE(userEnvironment);
  EXPECT_EQ((*userEnvironment)["HARBOUR_DRAW_HOME"].data, folder);

  scenario::Result uninstall = wine.Msiexec(
      {"/x", WinePrefix::WindowsPath(package), "/qn", "/l*v", WinePrefix::WindowsPath(dir / "uninstall.log")});
  ASSERT_EQ(uninstall.status, 0) << ReadFile(dir / "uninstall.log");
  EXPECT_FALSE(Exists(installed));
  path = wine.Run({"cmd", "/c", "echo", "%PATH%"});
  EXPECT_EQ(path.out.find(folder + "bin"), std::string::npos) << path.out;
  userEnvironment = wine.QueryKey("HKCU\\Environment");
  EXPECT_FALSE(userEnvironment && userEnvironment->count("HARBOUR_DRAW_HOME"));
  EXPECT_FALSE(wine.QueryKey(kMachineKey));
  EXPECT_FALSE(wine.QueryKey(serviceKey));
  EXPECT_FALSE(wine.QueryKey(commandKey));
  EXPECT_FALSE(
      wine.QueryKey(std::string("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kProductCode));
}

}  // namespace
