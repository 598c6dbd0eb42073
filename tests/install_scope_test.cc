// Whom a package installs for (HEADER/SCOPE): the rows that make an install
// the machine's, the installing user's, or either, read back for each; what
// an install for one user cannot hold refused with its element or script;
// and a real install for one user under Wine, which stays in the user's
// profile and registry and leaves both as they were when it is removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <set>

#include "tests/sample_package.h"
#include "tests/scenario.h"
#include "tests/wine_prefix.h"

using namespace scenario;
namespace fs = std::filesystem;

namespace {

const char* const kComponentsKey = "Software\\[Manufacturer]\\[ProductName]\\Components";

// A product of two folders with shortcuts into the menus and the desktop,
// an entry icon, and a script of the user's values; `header` and `support`
// go into HEADER and SUPPORTFILES, `script` is the script's body.
void WriteProduct(const ProductFolder& product, const std::string& header, const std::string& support = "",
                  const std::string& script =
                      "[HKEY_CURRENT_USER\\Software\\Kalvenstoke Tests\\Per User Probe]\r\n"
                      "\"Theme\"=\"dark\"\r\n") {
  WriteFile(product.dir / "files/Per User Probe/run.cmd", "@echo off\r\n");
  WriteFile(product.dir / "files/Per User Probe/docs/guide.txt", "guide\r\n");
  WriteFile(product.dir / "probe.ico", ReadFile(SourceDir() + "/examples/sample/notes.ico"));
  WriteFile(product.dir / "settings.reg", "REGEDIT4\r\n\r\n" + script);
  WriteFile(product.document(), R"(<KALVENSTOKE>
  <HEADER><NAME>Per User Probe</NAME><VERSION>1.0</VERSION><MANUFACTURER>Kalvenstoke Tests</MANUFACTURER>
    <PRODUCTCODE>{7C1E9A52-4B3D-4E68-9A70-1B2C3D4E5F61}</PRODUCTCODE>
    <UPGRADECODE>{7C1E9A52-4B3D-4E68-9A70-1B2C3D4E5F62}</UPGRADECODE>
    <PACKAGECODE>{7C1E9A52-4B3D-4E68-9A70-1B2C3D4E5F63}</PACKAGECODE>
    <ICON>probe.ico</ICON>)" + header +
                                    R"(</HEADER>
  <INSTALL>
    <DIRECTORY><LOCALPATH>files</LOCALPATH><NAME>Per User Probe</NAME><SHORTNAME>PERUSER</SHORTNAME>
      <FILE><NAME>run.cmd</NAME><SHORTNAME>RUN.CMD</SHORTNAME><COMPONENT>Main</COMPONENT>
        <DESCRIPTION>Probe Run</DESCRIPTION><SHORTCUT>ProgramGroup</SHORTCUT><SHORTCUT>DesktopFolder</SHORTCUT></FILE>
      <DIRECTORY><NAME>docs</NAME><SHORTNAME>DOCS</SHORTNAME>
        <FILE><NAME>guide.txt</NAME><SHORTNAME>GUIDE.TXT</SHORTNAME><COMPONENT>Docs</COMPONENT></FILE>
      </DIRECTORY>
    </DIRECTORY>
    <COMPONENT><NAME>Main</NAME><DIRECTORY>files_Per User Probe</DIRECTORY>
      <GUID>{7C1E9A52-4B3D-4E68-9A70-1B2C3D4E5F64}</GUID></COMPONENT>
    <COMPONENT><NAME>Docs</NAME><DIRECTORY>files_Per User Probe_docs</DIRECTORY>
      <GUID>{7C1E9A52-4B3D-4E68-9A70-1B2C3D4E5F65}</GUID></COMPONENT>
    <COMPONENT><NAME>Settings</NAME><DIRECTORY>files_Per User Probe</DIRECTORY>
      <GUID>{7C1E9A52-4B3D-4E68-9A70-1B2C3D4E5F66}</GUID></COMPONENT>
    <FEATURE><NAME>Complete</NAME><TITLE>Everything</TITLE><LEVEL>1</LEVEL></FEATURE>
    <FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>
    <FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Docs</COMPONENT></FEATURECOMPONENT>
    <FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Settings</COMPONENT></FEATURECOMPONENT>
  </INSTALL>
  <SUPPORTFILES>
    <ICON><LOCALPATH>.</LOCALPATH><NAME>probe.ico</NAME></ICON>
    <REGFILE><LOCALPATH>.</LOCALPATH><NAME>settings.reg</NAME><COMPONENT>Settings</COMPONENT></REGFILE>)" +
                                    support + R"(
  </SUPPORTFILES>
</KALVENSTOKE>
)");
}

std::string WordCount(const std::string& package) {
  scenario::Result summary = RunProgram({"msiinfo", "suminfo", package});
  // msiinfo names the word count by what it says of the package's files.
  std::size_t start = summary.out.find("Source: ");
  if (start == std::string::npos) return "";
  start += 8;
  return summary.out.substr(start, summary.out.find(' ', start) - start);
}

// The Registry row that is a component's key path, or an empty row.
Row KeyPathRegistryRow(const std::string& package, const std::string& component) {
  Row row = FindRow(ExportTable(package, "Component"), component);
  if (row.size() != 6 || row[3].empty() || !(std::stoi(row[3]) & 4)) return {};
  return FindRow(ExportTable(package, "Registry"), row[5]);
}

TEST(InstallScope, EachScopeWritesItsPropertiesFoldersAndKeyPaths) {
  struct Case {
    std::string scope;
    Row allUsers, perUser;
    std::string wordCount;
    std::string programsFolder;
    // The root of the key paths that Main (shortcuts in the menus and on the
    // desktop) and Docs (a folder of the tree) get in the user's registry;
    // empty where the component keeps its file.
    std::string mainRoot, docsRoot;
    std::string entryRoot;  // of the entry's DisplayIcon value
    std::set<std::string> removedFolders;
  };
  const Case cases[] = {
      {"", {"ALLUSERS", "1"}, {}, "2", "ProgramFilesFolder", "", "", "2", {"ProgramGroup"}},
      {"<SCOPE>machine</SCOPE>", {"ALLUSERS", "1"}, {}, "2", "ProgramFilesFolder", "", "", "2", {"ProgramGroup"}},
      // Compressed, and no elevation.
      {"<SCOPE>user</SCOPE>",
       {},
       {},
       "10",
       "USERPROGRAMSFOLDER",
       "1",
       "1",
       "-1",
       {"ProgramGroup", "USERPROGRAMSFOLDER", "INSTALLDIR", "FILES_PERUSERPROBE", "FILES_PERUSERPROBE_DOCS"}},
      // Program Files is the user's programs folder in a per-user install.
      {"<SCOPE>either</SCOPE>",
       {"ALLUSERS", "2"},
       {"MSIINSTALLPERUSER", "1"},
       "2",
       "ProgramFilesFolder",
       "-1",
       "",
       "-1",
       {"ProgramGroup"}},
  };
  for (const Case& c : cases) {
    ProductFolder product;
    WriteProduct(product, c.scope);
    scenario::Result pack = product.Pack();
    ASSERT_EQ(pack.status, 0) << c.scope << pack.err;
    ExpectDocumentMatchesSchema(product.document());
    const std::string package = product.package();
    scenario::Result check = RunProgram({BuildDir() + "/kalvenstoke-pack", "--check-package", package});
    EXPECT_EQ(check.status, 0) << c.scope << check.err;
    EXPECT_EQ(WithoutExplainedWarnings(check.err), UnsignedPackageWarning(package)) << c.scope;

    auto properties = ExportTable(package, "Property");
    EXPECT_EQ(FindRow(properties, "ALLUSERS"), c.allUsers) << c.scope;
    EXPECT_EQ(FindRow(properties, "MSIINSTALLPERUSER"), c.perUser) << c.scope;
    EXPECT_EQ(WordCount(package), c.wordCount) << c.scope;
    auto directories = ExportTable(package, "Directory");
    EXPECT_EQ(FindRow(directories, "INSTALLDIR")[1], c.programsFolder) << c.scope;
    if (c.programsFolder == "USERPROGRAMSFOLDER") {
      EXPECT_EQ(FindRow(directories, "USERPROGRAMSFOLDER"),
                (Row{"USERPROGRAMSFOLDER", "LocalAppDataFolder", "Programs"}));
      EXPECT_EQ(FindRow(directories, "LocalAppDataFolder"), (Row{"LocalAppDataFolder", "TARGETDIR", "."}));
      // The folder's own component, in every feature.
      EXPECT_EQ(FindRow(ExportTable(package, "Component"), "_UserPrograms")[2], "USERPROGRAMSFOLDER");
      EXPECT_EQ(KeyPathRegistryRow(package, "_UserPrograms")[1], "1");
      bool linked = false;
      for (const Row& row : ExportTable(package, "FeatureComponents"))
        linked |= row == Row{"Complete", "_UserPrograms"};
      EXPECT_TRUE(linked);
    } else {
      EXPECT_TRUE(FindRow(directories, "USERPROGRAMSFOLDER").empty()) << c.scope;
    }

    for (const auto& [component, root] :
         {std::pair<std::string, std::string>{"Main", c.mainRoot}, {"Docs", c.docsRoot}}) {
      Row keyPath = KeyPathRegistryRow(package, component);
      if (root.empty()) {
        // A machine install keys the component with a shortcut of its own
        // on the desktop on a value of the install's context; one that
        // installs into the machine's folders alone stays keyed on its file.
        if (component == "Main" && c.programsFolder == "ProgramFilesFolder" && c.allUsers == Row{"ALLUSERS", "1"})
          EXPECT_EQ(keyPath, (Row{"Main.Installed", "-1", "Software\\[Manufacturer]\\[ProductName]", "Main.Installed",
                                  "#1", "Main"}))
              << c.scope;
        else
          EXPECT_TRUE(keyPath.empty()) << c.scope << " " << component;
        continue;
      }
      EXPECT_EQ(keyPath, (Row{"_KeyPath_" + component, root, kComponentsKey, component, "[ProductVersion]", component}))
          << c.scope;
    }
    // The script's own value of the user stays the key path of its component.
    EXPECT_EQ(KeyPathRegistryRow(package, "Settings")[3], "Theme") << c.scope;
    EXPECT_EQ(FindRow(ExportTable(package, "Registry"), "ProgramEntryIcon")[1], c.entryRoot) << c.scope;

    std::set<std::string> removed;
    for (const Row& row : ExportTable(package, "RemoveFile"))
      if (row.size() == 5 && row[2].empty()) removed.insert(row[3]);
    EXPECT_EQ(removed, c.removedFolders) << c.scope;
  }
}

TEST(InstallScope, WhatOnlyTheMachineHoldsIsRefusedInAnInstallForOneUser) {
  struct Case {
    std::string scope, support, script;
    std::string line;  // after "Kalvenstoke: "
  };
  const std::string hklm =
      "[HKEY_LOCAL_MACHINE\\Software\\Kalvenstoke Tests\\Per User Probe]\r\n\"Shared\"=\"yes\"\r\n";
  const std::string font =
      "<FONT><LOCALPATH>.</LOCALPATH><NAME>probe.ttf</NAME><SHORTNAME>PROBE.TTF</SHORTNAME></FONT>";
  const Case cases[] = {
      {"everyone", "", "",
       "/app.xml: /KALVENSTOKE/HEADER/SCOPE \"everyone\": is no install scope (machine, user or either)"},
      {"user", font, "",
       "/app.xml: /KALVENSTOKE/SUPPORTFILES/FONT[1] \"probe.ttf\": a font installs for every user of the machine, "
       "which an install for one user (HEADER/SCOPE user) cannot do"},
      {"either", font, "",
       "/app.xml: /KALVENSTOKE/SUPPORTFILES/FONT[1] \"probe.ttf\": a font installs for every user of the machine, "
       "which an install for one user (HEADER/SCOPE either) cannot do"},
      {"user", "", hklm,
       "./settings.reg: the value \"Shared\" of HKEY_LOCAL_MACHINE\\Software\\Kalvenstoke Tests\\Per User Probe is "
       "the machine's, which an install for one user (HEADER/SCOPE user) cannot change; use HKEY_CURRENT_USER, or "
       "install for the machine"},
      {"either", "", "[-HKEY_USERS\\.DEFAULT\\Software\\Kalvenstoke Tests]\r\n",
       "./settings.reg: the deleted key HKEY_USERS\\.DEFAULT\\Software\\Kalvenstoke Tests is the machine's, which an "
       "install for one user (HEADER/SCOPE either) cannot change; use HKEY_CURRENT_USER, or install for the "
       "machine"},
  };
  for (const Case& c : cases) {
    ProductFolder product;
    if (c.script.empty())
      WriteProduct(product, "<SCOPE>" + c.scope + "</SCOPE>", c.support);
    else
      WriteProduct(product, "<SCOPE>" + c.scope + "</SCOPE>", c.support, c.script);
    WriteFile(product.dir / "probe.ttf", ReadFile(SourceDir() + "/examples/sample/notessans.ttf"));
    scenario::Result run = product.BuildPass();
    EXPECT_EQ(run.status, 1) << c.line;
    // A SCOPE the schema does not know is its warning first.
    const std::string line = c.line.starts_with("/app.xml") ? product.dir.path() + c.line : c.line;
    EXPECT_NE(run.err.find("Kalvenstoke: " + line + "\n"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(product.package())) << c.line;
  }
  // The same script and font install for the machine.
  ProductFolder machine;
  WriteProduct(machine, "", font, hklm);
  WriteFile(machine.dir / "probe.ttf", ReadFile(SourceDir() + "/examples/sample/notessans.ttf"));
  scenario::Result run = machine.BuildPass();
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST(InstallScope, AComponentInAMachineFolderIsRefusedForOneUser) {
  ProductFolder product;
  WriteProduct(product, "<SCOPE>user</SCOPE>");
  std::string document = ReadFile(product.document());
  const std::string docs = "<DIRECTORY>files_Per User Probe_docs</DIRECTORY>";
  document.replace(document.find(docs), docs.size(), "<DIRECTORY>ProgramFilesFolder</DIRECTORY>");
  WriteFile(product.document(), document);
  scenario::Result run = product.BuildPass();
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Kalvenstoke: " + product.document() +
                         ": /KALVENSTOKE/INSTALL/COMPONENT[2]/DIRECTORY \"ProgramFilesFolder\": "
                         "is a folder of the machine, which an install for one user (HEADER/SCOPE user) cannot "
                         "write into\n"),
            std::string::npos)
      << run.err;
}

TEST(InstallScope, ThePerUserExampleIsCleanAndInstallsForItsUserAlone) {
  TempDir dir;
  const std::string package = PackExample(dir, "peruser");
  ASSERT_FALSE(HasFailure());
  ExpectDocumentMatchesSchema(SourceDir() + "/examples/peruser/app.xml");
  // Its files in LocalAppDataFolder give ICE91's warning, which an install
  // for one user alone cannot avoid.
  scenario::Result check =
      RunProgram({BuildDir() + "/kalvenstoke-pack", "--strict", "--skip", "ICE91", "--check-package", package});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.err, UnsignedPackageWarning(package));
  EXPECT_TRUE(FindRow(ExportTable(package, "Property"), "ALLUSERS").empty());
  EXPECT_EQ(WordCount(package), "10");
  EXPECT_EQ(FindRow(ExportTable(package, "Directory"), "INSTALLDIR")[1], "USERPROGRAMSFOLDER");
  EXPECT_EQ(KeyPathRegistryRow(package, "Program")[1], "1");
  // Ctrl+Alt+T, minimised, for 25 minutes.
  Row timer = FindRow(ExportTable(package, "Shortcut"), "timer.cmd1");
  ASSERT_EQ(timer.size(), 12u);
  EXPECT_EQ((Row{timer[5], timer[7], timer[10]}), (Row{"25", "1620", "7"}));
}

// Every path below the folder, but for the temporary files programs leave
// and the installer's own cache of the user's packages.
std::set<std::string> TreeBelow(const std::string& folder) {
  std::set<std::string> paths;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string path = fs::relative(it->path(), folder).string();
    if (path.starts_with("AppData/Local/Temp") || path.starts_with("AppData/Roaming/Microsoft/Installer")) continue;
    paths.insert(path);
  }
  return paths;
}

// The sections of a key's export, one a key, but for Wine's volatile keys,
// which come and go as programs start, and the installer's own records of
// the user's products, which the first install for the user makes.
std::vector<std::string> Sections(const std::string& exported) {
  std::vector<std::string> sections;
  for (std::size_t start = 0; start < exported.size();) {
    std::size_t end = exported.find("\r\n\r\n", start);
    std::string section = exported.substr(start, end - start);
    if (section.find("\\Software\\Wine\\Temporary System Parameters") == std::string::npos &&
        !section.starts_with("[HKEY_CURRENT_USER\\Software\\Microsoft\\Installer"))
      sections.push_back(section);
    start = end == std::string::npos ? end : end + 4;
  }
  return sections;
}

TEST(WineInstall, AnInstallForOneUserStaysInTheUsersProfileAndLeavesItAsItWas) {
  REQUIRE_WINE();
  ProductFolder product;
  WriteProduct(product, "<SCOPE>user</SCOPE>");
  scenario::Result pack = product.Pack();
  ASSERT_EQ(pack.status, 0) << pack.err;

  WinePrefix wine(product.dir.path());
  std::string failure;
  ASSERT_TRUE(wine.Create(&failure)) << failure;
  std::cout << "[   wine   ] fresh prefix made in " << wine.creationSeconds() << " s\n";
  const std::set<std::string> profileBefore = TreeBelow(wine.ProfileFolder());
  std::optional<std::string> softwareBefore = wine.ExportKey("HKCU\\Software");
  ASSERT_TRUE(softwareBefore);

  scenario::Result install = wine.Msiexec({"/i", WinePrefix::WindowsPath(product.package()), "/qn", "/l*v",
                                           WinePrefix::WindowsPath(product.dir / "install.log")});
  ASSERT_EQ(install.status, 0) << ReadFile(product.dir / "install.log");
  std::cout << "[   wine   ] installed in " << wine.lastSeconds() << " s\n";
  const std::string top = wine.LocalAppDataFolder() + "/Programs/Per User Probe 1.0";
  EXPECT_EQ(ReadFile(top + "/run.cmd"), "@echo off\r\n");
  EXPECT_EQ(ReadFile(top + "/docs/guide.txt"), "guide\r\n");
  EXPECT_FALSE(Exists(wine.ProgramFilesFolder() + "/Per User Probe 1.0"));
  EXPECT_TRUE(Exists(wine.ProgramMenuFolder() + "/Per User Probe 1.0/Probe Run.lnk"));
  EXPECT_EQ(wine.QueryKey("HKCU\\Software\\Kalvenstoke Tests\\Per User Probe"),
            (RegistryKey{{"Theme", {"REG_SZ", "dark"}}}));
  EXPECT_EQ(wine.QueryKey("HKCU\\Software\\Kalvenstoke Tests\\Per User Probe 1.0\\Components"),
            (RegistryKey{{"Main", {"REG_SZ", "1.0"}},
                         {"Docs", {"REG_SZ", "1.0"}},
                         {"_ProgramEntry", {"REG_SZ", "1.0"}},
                         {"_UserPrograms", {"REG_SZ", "1.0"}}}));
  EXPECT_FALSE(wine.QueryKey("HKLM\\Software\\Kalvenstoke Tests\\Per User Probe 1.0"));

  scenario::Result uninstall = wine.Msiexec({"/x", WinePrefix::WindowsPath(product.package()), "/qn", "/l*v",
                                             WinePrefix::WindowsPath(product.dir / "uninstall.log")});
  ASSERT_EQ(uninstall.status, 0) << ReadFile(product.dir / "uninstall.log");
  EXPECT_EQ(TreeBelow(wine.ProfileFolder()), profileBefore);
  std::optional<std::string> softwareAfter = wine.ExportKey("HKCU\\Software");
  ASSERT_TRUE(softwareAfter);
  EXPECT_EQ(Sections(*softwareAfter), Sections(*softwareBefore));
}

}  // namespace
