// A product whose components would mix what one user owns with what all
// share: a registration script of both hives in one component, a shortcut
// in the programs menu that is not advertised, and advertised shortcuts that show the product's icon. The
// pipeline packs it, the rows keep the two apart, and every consistency
// rule passes it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "tests/scenario.h"

using namespace scenario;

namespace {

// Main and Guide have [feature shortcut] in their descriptions and Extras does not, which
// separates the advertised shortcuts of tool.exe and guide.txt from the plain one of helper.cmd.
// Settings has no file, just the script, and shares Extras with Helper. The tests below repeat
// these names as literal row keys, so a rename must be made in both places.
constexpr char kDocument[] = R"(<KALVENSTOKE>
  <HEADER>
    <NAME>Split Probe</NAME>
    <VERSION>1.0</VERSION>
    <PRODUCTCODE>{3C1D2E4F-5A6B-4C7D-8E9F-0A1B2C3D4E01}</PRODUCTCODE>
    <MANUFACTURER>Kalvenstoke Tests</MANUFACTURER>
    <UPGRADECODE>{3C1D2E4F-5A6B-4C7D-8E9F-0A1B2C3D4E02}</UPGRADECODE>
  </HEADER>
  <INSTALL>
    <DIRECTORY>
      <LOCALPATH>files</LOCALPATH>
      <NAME>Probe</NAME>
      <FILE><NAME>tool.exe</NAME><COMPONENT>Main</COMPONENT><DESCRIPTION>Probe</DESCRIPTION>
        <SHORTCUT>DesktopFolder</SHORTCUT><ICON>probe.ico</ICON></FILE>
      <FILE><NAME>guide.txt</NAME><COMPONENT>Guide</COMPONENT><DESCRIPTION>Probe Guide</DESCRIPTION>
        <SHORTCUT>ProgramGroup</SHORTCUT><ICON>probe.ico</ICON></FILE>
      <FILE><NAME>helper.cmd</NAME><COMPONENT>Helper</COMPONENT><DESCRIPTION>Probe Helper</DESCRIPTION>
        <SHORTCUT>ProgramGroup</SHORTCUT></FILE>
    </DIRECTORY>
    <COMPONENT><NAME>Main</NAME><DIRECTORY>files_Probe</DIRECTORY><GUID>{3C1D2E4F-5A6B-4C7D-8E9F-0A1B2C3D4E03}</GUID></COMPONENT>
    <COMPONENT><NAME>Guide</NAME><DIRECTORY>files_Probe</DIRECTORY><GUID>{3C1D2E4F-5A6B-4C7D-8E9F-0A1B2C3D4E04}</GUID></COMPONENT>
    <COMPONENT><NAME>Helper</NAME><DIRECTORY>files_Probe</DIRECTORY><GUID>{3C1D2E4F-5A6B-4C7D-8E9F-0A1B2C3D4E05}</GUID></COMPONENT>
    <COMPONENT><NAME>Settings</NAME><DIRECTORY>files_Probe</DIRECTORY><GUID>{3C1D2E4F-5A6B-4C7D-8E9F-0A1B2C3D4E06}</GUID></COMPONENT>
    <FEATURE><NAME>Main</NAME><TITLE>Program</TITLE><DESCRIPTION>Its files [feature shortcut]</DESCRIPTION><LEVEL>1</LEVEL>
      <FEATURE><NAME>Guide</NAME><TITLE>Guide</TITLE><DESCRIPTION>Its files [feature shortcut]</DESCRIPTION><LEVEL>1</LEVEL></FEATURE>
      <FEATURE><NAME>Extras</NAME><TITLE>Extras</TITLE><LEVEL>1</LEVEL></FEATURE>
    </FEATURE>
    <FEATURECOMPONENT><FEATURE>Main</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>
    <FEATURECOMPONENT><FEATURE>Guide</FEATURE><COMPONENT>Guide</COMPONENT></FEATURECOMPONENT>
    <FEATURECOMPONENT><FEATURE>Extras</FEATURE><COMPONENT>Helper</COMPONENT></FEATURECOMPONENT>
    <FEATURECOMPONENT><FEATURE>Extras</FEATURE><COMPONENT>Settings</COMPONENT></FEATURECOMPONENT>
  </INSTALL>
  <SUPPORTFILES>
    <REGFILE><LOCALPATH>.</LOCALPATH><NAME>settings.reg</NAME><COMPONENT>Settings</COMPONENT></REGFILE>
    <ICON><LOCALPATH>.</LOCALPATH><NAME>probe.ico</NAME></ICON>
  </SUPPORTFILES>
</KALVENSTOKE>
)";

// One value lies under the machine's hive and two under the user's. Their names are also the
// Registry row keys that the tests look up, so they must stay distinct.
constexpr char kScript[] =
    "REGEDIT4\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kalvenstoke Tests\\Split Probe]\r\n"
    "\"Version\"=\"1.0\"\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Kalvenstoke Tests\\Split Probe]\r\n"
    "\"Colour\"=\"blue\"\r\n"
    "\"Size\"=dword:00000003\r\n";

// The tests share one package, built once for the suite and then just read, so their order does
// not matter; a test that changed the folder would disturb the rest.
class PerUserData : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    for (const char* name : {"tool.exe", "guide.txt", "helper.cmd"})
      WriteFile(*dir_ / ("files/Probe/" + std::string(name)), name);
    // The length is needed because the bytes start with NUL: 4 leading bytes and the 10 of "icon
    // bytes" make 14, where a plain C string would end at once and leave the icon empty.
    WriteFile(*dir_ / "probe.ico", std::string("\0\0\1\0icon bytes", 14));
    WriteFile(*dir_ / "settings.reg", kScript);
    WriteFile(*dir_ / "app.xml", kDocument);
    WriteFile(*dir_ / "staging/.keep", "");
    scenario::Result run =
        RunProgramIn(dir_->path(), {BuildDir() + "/kalvenstoke-pack", "app.xml"}, {"TMPDIR=" + *dir_ / "staging"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The guide is no program: its icon's extension can only be its own.
    EXPECT_EQ(WithoutExplainedWarnings(run.err), "");
  }
  static void TearDownTestSuite() { dir_.reset(); }
  static std::string Package() { return *dir_ / "app.msi"; }
  static std::unique_ptr<TempDir> dir_;
};
std::unique_ptr<TempDir> PerUserData::dir_;

// Registry rows by key: root and component.
std::map<std::string, std::pair<std::string, std::string>> RegistryOwners(const std::string& package) {
  std::map<std::string, std::pair<std::string, std::string>> owners;
  // Registry columns run row key, root, registry key, name, value, component, so positions 1 and 5
  // are kept; the size check guards index 5.
  for (const Row& row : ExportTable(package, "Registry"))
    if (row.size() > 5) owners[row[0]] = {row[1], row[5]};
  return owners;
}

TEST_F(PerUserData, TheScriptsCurrentUserValuesHaveAComponentOfTheirOwn) {
  // Not const, because operator[] does the lookups: a missing row yields a pair of empty strings,
  // and the comparison fails instead of the test crashing.
  auto owners = RegistryOwners(Package());
  // Roots are the installer's numbers: 2 is HKEY_LOCAL_MACHINE, 1 is HKEY_CURRENT_USER.
  EXPECT_EQ(owners["Version"], (std::pair<std::string, std::string>{"2", "Settings"}));
  EXPECT_EQ(owners["Colour"], (std::pair<std::string, std::string>{"1", "Settings.User"}));
  EXPECT_EQ(owners["Size"], (std::pair<std::string, std::string>{"1", "Settings.User"}));
  auto components = ExportTable(Package(), "Component");
  Row settings = FindRow(components, "Settings"), user = FindRow(components, "Settings.User");
  // Sizes are asserted before columns are indexed. The six are name, GUID, directory, attributes,
  // condition and key path.
  ASSERT_EQ(settings.size(), 6u);
  ASSERT_EQ(user.size(), 6u);
  EXPECT_EQ(settings[5], "Version");
  EXPECT_EQ(user[3], "4");  // keyed on a Registry row
  EXPECT_TRUE(user[5] == "Colour" || user[5] == "Size") << user[5];
  EXPECT_EQ(user[2], settings[2]);
  // The installer counts components by GUID, so the split-off one needs its own, while it keeps
  // the directory of its origin.
  EXPECT_NE(user[1], settings[1]);
  // Installed with the component it came from, and only then.
  std::set<std::string> featuresOfUser, featuresOfSettings;
  for (const Row& row : ExportTable(Package(), "FeatureComponents")) {
    if (row[1] == "Settings.User") featuresOfUser.insert(row[0]);
    if (row[1] == "Settings") featuresOfSettings.insert(row[0]);
  }
  EXPECT_EQ(featuresOfUser, featuresOfSettings);
  // Two empty sets are equal too, so the comparison above proves nothing unless a feature was
  // found.
  EXPECT_FALSE(featuresOfUser.empty());
}

TEST_F(PerUserData, ProfileComponentsAreKeyedOnAValueOfTheInstallsContext) {
  auto components = ExportTable(Package(), "Component");
  auto owners = RegistryOwners(Package());
  // The helper's shortcut is not advertised. The main program's shortcut
  // is advertised: its file stays its key.
  for (const char* name : {"Helper"}) {
    SCOPED_TRACE(name);
    Row row = FindRow(components, name);
    ASSERT_EQ(row.size(), 6u);
    EXPECT_EQ(row[3], "4");
    EXPECT_EQ(row[5], std::string(name) + ".Installed");
    // Root -1 lets the installer choose the hive: the machine's for a per-machine install, the
    // user's for a per-user one. The value must also belong to the component that it keys.
    EXPECT_EQ(owners[row[5]], (std::pair<std::string, std::string>{"-1", name}));
  }
  Row main = FindRow(components, "Main");
  ASSERT_EQ(main.size(), 6u);
  // Attributes 0 lacks bit 4, so the key path is a file and not a registry value.
  EXPECT_EQ(main[3], "0");
}

TEST_F(PerUserData, AdvertisedShortcutsShowIconsOfTheirKeyFilesExtension) {
  std::map<std::string, std::string> iconOf;
  for (const Row& row : ExportTable(Package(), "Shortcut"))
    if (row.size() > 8) iconOf[row[4]] = row[8];
  std::set<std::string> icons;
  for (const Row& row : ExportTable(Package(), "Icon")) icons.insert(row[0]);
  // One ICON element becomes three rows: the icon under its own name, a copy ending in .exe for
  // tool.exe and one ending in .txt for guide.txt. The installer wants the icon of an advertised
  // shortcut to carry the extension of the key file.
  EXPECT_EQ(icons, (std::set<std::string>{"probe.ico", "probe.exe", "probe.txt"}));
  std::set<std::string> shown;
  for (const auto& [target, icon] : iconOf) shown.insert(icon);
  // Tested by membership, since helper.cmd names no icon and its shortcut may add an empty entry
  // to the set.
  EXPECT_TRUE(shown.contains("probe.exe"));
  EXPECT_TRUE(shown.contains("probe.txt"));
  // The copies hold the icon's own bytes.
  scenario::Result extracted = RunProgram({"msiinfo", "extract", Package(), "Icon.probe.exe"});
  EXPECT_EQ(extracted.out, ReadFile(*dir_ / "probe.ico"));
}

TEST_F(PerUserData, EveryRulePassesThePackage) {
  scenario::Result check = RunProgram({BuildDir() + "/kalvenstoke-pack", "--check-package", Package()});
  EXPECT_EQ(check.status, 0) << check.err;
  // Exit status 0 still leaves room for warnings, so the error output is compared as well; the one
  // about the missing signature is expected.
  EXPECT_EQ(WithoutExplainedWarnings(check.err), UnsignedPackageWarning(Package()));
}

}  // namespace
