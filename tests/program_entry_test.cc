// The product's entry among installed programs: its icon and links read
// back as properties, an icon that names no ICON element refused, and the
// entry as Wine's installer writes it under the Uninstall key.
#include <gtest/gtest.h>

#include <algorithm>

#include "content/directory_keys.h"
#include "tests/scenario.h"
#include "tests/wine_prefix.h"

using namespace scenario;

namespace {

const char* const kProductCode = "{2D4F6A81-5C3E-4B97-8E10-A1B2C3D4E5F6}";

// A product of one file, with the sample's icon as "Probe Icon.ico"; the
// header's entry elements as given.
std::string WriteProduct(const TempDir& dir, const std::string& entry) {
  WriteFile(dir / "src/Entry Probe/a.txt", "entry\r\n");
  WriteFile(dir / "Probe Icon.ico", ReadFile(SourceDir() + "/examples/sample/notes.ico"));
  std::string top = dir / "src/Entry Probe";
  FlattenPath(top);
  WriteFile(dir / "app.xml",
            "<KALVENSTOKE><HEADER><NAME>Entry Probe</NAME><VERSION>2.3.4</VERSION><PRODUCTCODE>" +
                std::string(kProductCode) + "</PRODUCTCODE><MANUFACTURER>Acme Tools</MANUFACTURER>" + entry +
                "</HEADER><INSTALL><DIRECTORY><LOCALPATH>" + dir / "src" +
                "</LOCALPATH><NAME>Entry Probe</NAME><SHORTNAME>ENTRY</SHORTNAME>"
                "<FILE><NAME>a.txt</NAME><SHORTNAME>A.TXT</SHORTNAME><COMPONENT>Main</COMPONENT></FILE></DIRECTORY>"
                "<COMPONENT><NAME>Main</NAME><DIRECTORY>" +
                top +
                "</DIRECTORY>"
                "<GUID>{2D4F6A81-5C3E-4B97-8E10-A1B2C3D4E5F7}</GUID></COMPONENT>"
                "<FEATURE><NAME>Complete</NAME><TITLE>Everything</TITLE><LEVEL>1</LEVEL></FEATURE>"
                "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>"
                "</INSTALL><SUPPORTFILES><ICON><LOCALPATH>" +
                dir.path() + "</LOCALPATH><NAME>Probe Icon.ico</NAME></ICON></SUPPORTFILES></KALVENSTOKE>");
  return dir / "app.xml";
}

const char* const kFullEntry =
    "<ICON>probe icon.ico</ICON><HELPLINK>https://example.com/help?topic=a&amp;b</HELPLINK>"
    "<ABOUTLINK>https://example.com/about</ABOUTLINK>";

TEST(ProgramEntry, IconAndLinksBecomeTheirProperties) {
  struct Case {
    std::string entry;
    std::vector<Row> properties;  // ARPPRODUCTICON, ARPHELPLINK, ARPURLINFOABOUT
  };
  const Case cases[] = {
      {kFullEntry,
       {{"ARPPRODUCTICON", "ProbeIcon.ico"},
        {"ARPHELPLINK", "https://example.com/help?topic=a&b"},
        {"ARPURLINFOABOUT", "https://example.com/about"}}},
      {"<HELPLINK>https://example.com/help</HELPLINK>", {{}, {"ARPHELPLINK", "https://example.com/help"}, {}}},
      {"", {{}, {}, {}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    scenario::Result run = RunKalvenstoke({"/XML", WriteProduct(dir, c.entry)}, {"TMPDIR=" + dir.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    auto properties = ExportTable(dir / "app.msi", "Property");
    EXPECT_EQ(FindRow(properties, "ARPPRODUCTICON"), c.properties[0]) << c.entry;
    EXPECT_EQ(FindRow(properties, "ARPHELPLINK"), c.properties[1]) << c.entry;
    EXPECT_EQ(FindRow(properties, "ARPURLINFOABOUT"), c.properties[2]) << c.entry;
    // With an icon, a component of every feature names it in the entry.
    Row registry = FindRow(ExportTable(dir / "app.msi", "Registry"), "ProgramEntryIcon");
    Row link = FindRow(ExportTable(dir / "app.msi", "FeatureComponents"), "Complete");
    if (c.properties[0].empty()) {
      EXPECT_TRUE(registry.empty());
      EXPECT_TRUE(FindRow(ExportTable(dir / "app.msi", "Component"), "_ProgramEntry").empty());
      continue;
    }
    EXPECT_EQ(registry,
              (Row{"ProgramEntryIcon", "2", "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\[ProductCode]",
                   "DisplayIcon", "[WindowsFolder]Installer\\[ProductCode]\\ProbeIcon.ico", "_ProgramEntry"}));
    Row component = FindRow(ExportTable(dir / "app.msi", "Component"), "_ProgramEntry");
    ASSERT_EQ(component.size(), 6u);
    // In the install folder: under TARGETDIR its removal would take every
    // empty system folder with it.
    EXPECT_EQ(component[2], "INSTALLDIR");
    // Its folder is its key path (see AddProgramEntry): no Registry row is.
    EXPECT_EQ(component[3], "0");
    EXPECT_EQ(component[5], "");
    auto links = ExportTable(dir / "app.msi", "FeatureComponents");
    EXPECT_NE(std::find(links.begin(), links.end(), Row{"Complete", "_ProgramEntry"}), links.end());
  }
}

TEST(ProgramEntry, IconNamingNoIconElementIsRefused) {
  TempDir dir;
  scenario::Result run = RunKalvenstoke({"/XML", WriteProduct(dir, "<ICON>missing.ico</ICON>")}, {"TMPDIR=" + dir.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Kalvenstoke: " + dir / "app.xml" +
                         ": /KALVENSTOKE/HEADER/ICON \"missing.ico\": names no ICON element of SUPPORTFILES\n");
  EXPECT_FALSE(Exists(dir / "app.msi"));
}

TEST(WineInstall, InstalledProgramsEntryShowsIconPublisherVersionAndLinks) {
  REQUIRE_WINE();
  TempDir dir;
  scenario::Result pack = RunProgram({BuildDir() + "/kalvenstoke-pack", WriteProduct(dir, kFullEntry)}, {"TMPDIR=" + dir.path()});
  ASSERT_EQ(pack.status, 0) << pack.err;

  WinePrefix wine(dir.path());
  std::string failure;
  ASSERT_TRUE(wine.Create(&failure)) << failure;
  scenario::Result install = wine.Msiexec(
      {"/i", WinePrefix::WindowsPath(dir / "app.msi"), "/qn", "/l*v", WinePrefix::WindowsPath(dir / "install.log")});
  ASSERT_EQ(install.status, 0) << ReadFile(dir / "install.log");
  auto entry =
      wine.QueryKey(std::string("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kProductCode);
  ASSERT_TRUE(entry);
  EXPECT_EQ((*entry)["DisplayName"].data, "Entry Probe 2.3.4");
  EXPECT_EQ((*entry)["Publisher"].data, "Acme Tools");
  EXPECT_EQ((*entry)["DisplayVersion"].data, "2.3.4");
  EXPECT_EQ((*entry)["HelpLink"].data, "https://example.com/help?topic=a&b");
  EXPECT_EQ((*entry)["URLInfoAbout"].data, "https://example.com/about");
  // The icon is the one the package carries, kept in the installer's
  // folder, named by the entry and by the product's registration.
  std::string icon = std::string("C:\\windows\\Installer\\") + kProductCode + "\\ProbeIcon.ico";
  EXPECT_EQ((*entry)["DisplayIcon"], (RegistryValue{"REG_SZ", icon}));
  EXPECT_EQ(ReadFile(wine.path() + "/drive_c/windows/Installer/" + kProductCode + "/ProbeIcon.ico"),
            ReadFile(dir / "Probe Icon.ico"));
  // The product's registration, keyed by the product code in the
  // installer's packed form, in the registry's shared classes.
  auto product = wine.QueryKey("HKLM\\Software\\Classes\\Installer\\Products\\18A6F4D2E3C579B4E8011A2B3C4D5E6F",
                               /*view64=*/true);
  ASSERT_TRUE(product);
  EXPECT_EQ((*product)["ProductIcon"].data, icon);

  scenario::Result uninstall = wine.Msiexec(
      {"/x", WinePrefix::WindowsPath(dir / "app.msi"), "/qn", "/l*v", WinePrefix::WindowsPath(dir / "uninstall.log")});
  ASSERT_EQ(uninstall.status, 0) << ReadFile(dir / "uninstall.log");
  EXPECT_FALSE(
      wine.QueryKey(std::string("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kProductCode));
}

}  // namespace
