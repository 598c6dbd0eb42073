// Products that install into the system's folders: the rows that keep those
// folders, and the products installed, upgraded and removed for real under
// Wine in one fresh prefix, whose Desktop, Fonts,
// Startup, SendTo and Programs folders are empty (Programs holding only
// Startup): each folder is still there after every removal, the upgrade
// has every shortcut of the new version, and once the products are gone
// drive C and HKEY_CURRENT_USER\Software are as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "content/directory_keys.h"
#include "tests/scenario.h"
#include "tests/wine_prefix.h"

using namespace scenario;
namespace fs = std::filesystem;

namespace {

// One version of a product: its document's header texts replaced.
struct Version {
  std::string version;
  std::string productCode;
  std::string packageCode;
};

struct Product {
  std::string name;      // the example's folder, or a product of this test
  std::string document;  // the document, as the example's folder holds it
  Version older, newer;
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A product with components of its own in system folders (no files there:
// the folder is their key path), shortcuts in four of them and a font.
const char* const kFolderProbe = R"(<KALVENSTOKE><HEADER><NAME>Folder Probe</NAME><VERSION>1.0</VERSION>
<PRODUCTCODE>{5B0E6C3A-1D2F-4A7B-9C8D-0E1F2A3B4C10}</PRODUCTCODE>
<UPGRADECODE>{5B0E6C3A-1D2F-4A7B-9C8D-0E1F2A3B4C00}</UPGRADECODE><MANUFACTURER>Acme</MANUFACTURER>
<PACKAGECODE>{5B0E6C3A-1D2F-4A7B-9C8D-0E1F2A3B4C11}</PACKAGECODE></HEADER>
<INSTALL><DIRECTORY><LOCALPATH>files</LOCALPATH><NAME>Folder Probe</NAME><SHORTNAME>FPROBE</SHORTNAME>
<FILE><NAME>probe.cmd</NAME><COMPONENT>Main</COMPONENT><DESCRIPTION>Folder Probe</DESCRIPTION>
<SHORTCUT>DesktopFolder</SHORTCUT><SHORTCUT>StartupFolder</SHORTCUT><SHORTCUT>SendToFolder</SHORTCUT>
<SHORTCUT>ProgramGroup</SHORTCUT></FILE></DIRECTORY>
<COMPONENT><NAME>Main</NAME><DIRECTORY>files_Folder Probe</DIRECTORY><GUID>{5B0E6C3A-1D2F-4A7B-9C8D-0E1F2A3B4C01}</GUID></COMPONENT>
<COMPONENT><NAME>On The Desktop</NAME><DIRECTORY>DesktopFolder</DIRECTORY><GUID>{5B0E6C3A-1D2F-4A7B-9C8D-0E1F2A3B4C02}</GUID></COMPONENT>
<COMPONENT><NAME>In Send To</NAME><DIRECTORY>SendToFolder</DIRECTORY><GUID>{5B0E6C3A-1D2F-4A7B-9C8D-0E1F2A3B4C03}</GUID></COMPONENT>
<FEATURE><NAME>Complete</NAME><TITLE>Everything</TITLE><LEVEL>1</LEVEL></FEATURE>
<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>
<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>On The Desktop</COMPONENT></FEATURECOMPONENT>
<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>In Send To</COMPONENT></FEATURECOMPONENT>
<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Font</COMPONENT></FEATURECOMPONENT>
</INSTALL><SUPPORTFILES><FONT><LOCALPATH>files</LOCALPATH><NAME>probesans.ttf</NAME><SHORTNAME>PROBESAN.TTF</SHORTNAME></FONT>
</SUPPORTFILES></KALVENSTOKE>)";

// Packs one version of the product in its own folder below dir: the
// example's files (or the probe's) with the version's header. Answers the
// package.
std::string PackVersion(const TempDir& dir, const Product& product, const Version& v) {
  const std::string folder = dir / (product.name + "-" + v.version);
  std::string document;
  if (product.name == "probe") {
    WriteFile(folder + "/files/Folder Probe/probe.cmd", "@echo probe\r\n");
    fs::copy_file(SourceDir() + "/examples/sample/notessans.ttf", folder + "/files/probesans.ttf");
    document = kFolderProbe;
  } else {
    fs::create_directories(folder + "/examples");
    fs::copy(SourceDir() + "/examples/" + product.name, folder + "/examples/" + product.name,
             fs::copy_options::recursive);
    for (const char* built : {"app.msi", "app.ddf", "app.cab"})
      fs::remove(folder + "/examples/" + product.name + "/" + built);
    document = ReadFile(folder + "/" + product.document);
  }
  document =
      Replaced(document, "<VERSION>" + product.older.version + "</VERSION>", "<VERSION>" + v.version + "</VERSION>");
  document = Replaced(document, product.older.productCode, v.productCode);
  document = Replaced(document, product.older.packageCode, v.packageCode);
  WriteFile(folder + "/" + product.document, document);
  fs::create_directories(folder + "/staging");
  // The probe's permanent components of the Desktop and SendTo keep their
  // folders as key paths, which ICE38 cannot accept in the user's profile.
  std::vector<std::string> argv = {BuildDir() + "/kalvenstoke-pack", product.document};
  if (product.name == "probe") argv.insert(argv.begin() + 1, {"--skip", "ICE38"});
  Result pack = RunProgramIn(folder, argv, {"TMPDIR=" + folder + "/staging"});
  EXPECT_EQ(pack.status, 0) << product.name << " " << v.version << ": " << pack.err;
  std::string package = folder + "/" + product.document;
  return package.substr(0, package.size() - 4) + ".msi";
}

// Every entry below the folder, as "d path" or "f path" relative to it;
// links are listed, not followed.
std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> entries;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it) {
    const char* type = it->is_symlink() ? "l " : it->is_directory() ? "d " : "f ";
    entries.insert(type + fs::relative(it->path(), folder).string());
  }
  return entries;
}

// What the machine holds outside the products' own folders: drive C and
// the home folder that the user's Desktop links to. Wine's installer keeps
// its cache of installed packages in C:\windows\Installer, as Windows does,
// and creates that folder with the first install: it is the installer's.
std::set<std::string> MachineListing(const WinePrefix& wine, const std::string& home) {
  std::set<std::string> entries;
  for (const std::string& entry : Listing(wine.path() + "/drive_c"))
    if (entry.find(" windows/Installer") == std::string::npos) entries.insert("C: " + entry);
  for (const std::string& entry : Listing(home)) entries.insert("home: " + entry);
  entries.insert(std::string("home ") + (fs::is_directory(home) ? "is a folder" : "is gone"));
  return entries;
}

// The keys of a registry export, each with its values, less the keys that
// Wine keeps for the session only (its "Temporary System Parameters", made
// again at will).
std::map<std::string, std::string> RegistryKeys(const std::string& exported) {
  std::map<std::string, std::string> keys;
  std::string key;
  std::size_t start = 0;
  while (start < exported.size()) {
    std::size_t end = exported.find("\r\n", start);
    if (end == std::string::npos) end = exported.size();
    std::string line = exported.substr(start, end - start);
    start = end + 2;
    if (line.starts_with("[")) {
      key = line;
      keys.try_emplace(key);
    } else if (!key.empty() && !line.empty()) {
      keys[key] += line + "\n";
    }
  }
  std::erase_if(keys, [](const auto& entry) {
    return entry.first.starts_with("[HKEY_CURRENT_USER\\Software\\Wine\\Temporary System Parameters");
  });
  return keys;
}

// The shortcuts of a package, where Wine puts them: for each Shortcut row
// its folder (a system folder, or the program group that a Directory row
// names) and long name.
std::vector<std::string> ShortcutPaths(const WinePrefix& wine, const std::string& package) {
  auto longName = [](const std::string& names) { return names.substr(names.find('|') + 1); };
  std::vector<std::string> paths;
  for (const Row& shortcut : ExportTable(package, "Shortcut")) {
    std::string folder;
    if (shortcut[1] == "DesktopFolder") folder = wine.DesktopFolders()[0];
    if (shortcut[1] == "StartupFolder") folder = wine.StartupFolder();
    if (shortcut[1] == "SendToFolder") folder = wine.SendToFolder();
    if (shortcut[1] == "ProgramGroup")
      folder = wine.ProgramMenuFolder() + "/" + longName(FindRow(ExportTable(package, "Directory"), "ProgramGroup")[2]);
    EXPECT_FALSE(folder.empty()) << shortcut[0] << " in " << shortcut[1];
    paths.push_back(folder + "/" + longName(shortcut[2]) + ".lnk");
  }
  return paths;
}

const Product kProducts[] = {
    {"sample",
     "examples/sample/app.xml",
     {"1.0", "{4E13F808-CE6D-4FF5-82F7-1DA5797AD7D5}", "{5D0D94B3-37C1-4D48-9F85-6061AE1D3C57}"},
     {"1.1", "{4E13F808-CE6D-4FF5-82F7-1DA5797AD7E6}", "{5D0D94B3-37C1-4D48-9F85-6061AE1D3C68}"}},
    {"workshop",
     "examples/workshop/app.xml",
     {"2.4.1", "{6A1C3E52-0B7D-4F29-93E4-5D8B1A7C0F36}", "{9E7B5D31-2C48-4A6F-B0D1-8C3E7F5A9B12}"},
     {"2.5.0", "{6A1C3E52-0B7D-4F29-93E4-5D8B1A7C0F47}", "{9E7B5D31-2C48-4A6F-B0D1-8C3E7F5A9B23}"}},
    {"probe",
     "app.xml",
     {"1.0", "{5B0E6C3A-1D2F-4A7B-9C8D-0E1F2A3B4C10}", "{5B0E6C3A-1D2F-4A7B-9C8D-0E1F2A3B4C11}"},
     {"1.1", "{5B0E6C3A-1D2F-4A7B-9C8D-0E1F2A3B4C20}", "{5B0E6C3A-1D2F-4A7B-9C8D-0E1F2A3B4C21}"}},
};

// The rows by which a package leaves the system folders alone: no
// component in the root of the drive; none in a system folder whose
// removal takes the folder along, for each such folder has a permanent
// component of its own whose CreateFolder row holds it, linked to every
// feature that installs into the folder; and no removable component's
// CreateFolder row names a system folder.
TEST(SystemFolders, EveryOneAComponentInstallsIntoIsHeldByAPermanentComponent) {
  TempDir dir;
  for (const Product& product : kProducts)
    for (const Version* v : {&product.older, &product.newer}) {
      std::string package = PackVersion(dir, product, *v);
      SCOPED_TRACE(package);
      std::map<std::string, std::string> folderOf;
      std::set<std::string> permanent;
      for (const Row& component : ExportTable(package, "Component")) {
        EXPECT_NE(component[2], "TARGETDIR") << component[0];
        folderOf[component[0]] = component[2];
        if (std::stoi(component[3]) & 16) permanent.insert(component[0]);
      }
      std::map<std::string, std::string> holderOf;  // system folder, its permanent component
      for (const Row& createFolder : ExportTable(package, "CreateFolder")) {
        if (!IsSystemFolder(createFolder[0])) continue;
        EXPECT_TRUE(permanent.contains(createFolder[1])) << createFolder[0] << " held by " << createFolder[1];
        EXPECT_EQ(folderOf[createFolder[1]], createFolder[0]);
        holderOf[createFolder[0]] = createFolder[1];
      }
      const std::vector<Row> links = ExportTable(package, "FeatureComponents");
      auto linked = [&](const std::string& feature, const std::string& component) {
        return std::find(links.begin(), links.end(), Row{feature, component}) != links.end();
      };
      for (const Row& link : links) {
        const std::string& folder = folderOf[link[1]];
        if (!IsSystemFolder(folder)) continue;
        ASSERT_TRUE(holderOf.contains(folder)) << link[1] << " installs into " << folder << ", which nothing holds";
        EXPECT_TRUE(linked(link[0], holderOf[folder])) << link[0] << " installs into " << folder;
      }
    }
}

TEST(WineInstall, ProductsKeepTheSystemFoldersAndLeaveTheMachineAsTheyFoundIt) {
  REQUIRE_WINE();
  const auto& products = kProducts;
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> packages;  // older, newer
  for (const Product& product : products)
    packages.emplace_back(PackVersion(dir, product, product.older), PackVersion(dir, product, product.newer));
  ASSERT_FALSE(HasFailure());

  WinePrefix wine(dir.path());
  std::string failure;
  ASSERT_TRUE(wine.Create(&failure)) << failure;
  std::cout << "[   wine   ] fresh prefix made in " << wine.creationSeconds() << " s\n";
  const std::string home = dir / "home";
  const std::string systemFolders[] = {wine.DesktopFolders()[0], wine.FontsFolder(), wine.StartupFolder(),
                                       wine.SendToFolder(), wine.ProgramMenuFolder()};
  // Programs holds only Startup, so that nothing but Startup keeps it.
  fs::remove_all(wine.ProgramMenuFolder() + "/Administrative Tools");
  for (const std::string& folder : systemFolders) ASSERT_TRUE(fs::is_directory(folder)) << folder;
  for (const std::string& folder :
       {wine.DesktopFolders()[0], wine.FontsFolder(), wine.StartupFolder(), wine.SendToFolder()})
    ASSERT_TRUE(FolderEntries(folder).empty()) << folder;
  const std::set<std::string> machineBefore = MachineListing(wine, home);
  const std::optional<std::string> softwareBefore = wine.ExportKey("HKCU\\Software");
  ASSERT_TRUE(softwareBefore);
  const std::map<std::string, std::string> keysBefore = RegistryKeys(*softwareBefore);

  auto msiexec = [&](const std::string& action, const std::string& package, const std::string& log) {
    Result run =
        wine.Msiexec({action, WinePrefix::WindowsPath(package), "/qn", "/l*v", WinePrefix::WindowsPath(dir / log)});
    EXPECT_EQ(run.status, 0) << log << ":\n" << ReadFile(dir / log);
    return run.status == 0;
  };
  for (std::size_t i = 0; i < std::size(products); ++i) {
    const std::string& name = products[i].name;
    const auto& [older, newer] = packages[i];
    ASSERT_TRUE(msiexec("/i", older, name + "-install.log"));
    for (const std::string& shortcut : ShortcutPaths(wine, older)) EXPECT_TRUE(Exists(shortcut)) << shortcut;

    ASSERT_TRUE(msiexec("/i", newer, name + "-upgrade.log"));
    for (const std::string& shortcut : ShortcutPaths(wine, newer))
      EXPECT_TRUE(Exists(shortcut)) << name << " upgraded lacks " << shortcut;
    for (const std::string& folder : systemFolders)
      EXPECT_TRUE(fs::is_directory(folder)) << name << " upgraded: " << folder;

    ASSERT_TRUE(msiexec("/x", newer, name + "-uninstall.log"));
    for (const std::string& folder : systemFolders)
      EXPECT_TRUE(fs::is_directory(folder)) << name << " removed: " << folder;
    for (const std::string& shortcut : ShortcutPaths(wine, newer)) EXPECT_FALSE(Exists(shortcut)) << shortcut;
  }

  // Nothing of the products stays, and nothing else changed.
  const std::set<std::string> machineAfter = MachineListing(wine, home);
  for (const std::string& entry : machineAfter) EXPECT_TRUE(machineBefore.contains(entry)) << "left behind: " << entry;
  for (const std::string& entry : machineBefore) EXPECT_TRUE(machineAfter.contains(entry)) << "lost: " << entry;
  const std::optional<std::string> softwareAfter = wine.ExportKey("HKCU\\Software");
  ASSERT_TRUE(softwareAfter);
  const std::map<std::string, std::string> keysAfter = RegistryKeys(*softwareAfter);
  for (const auto& [key, values] : keysAfter) {
    auto before = keysBefore.find(key);
    if (before == keysBefore.end())
      ADD_FAILURE() << "left behind: " << key << "\n" << values;
    else
      EXPECT_EQ(values, before->second) << key;
  }
  for (const auto& [key, values] : keysBefore)
    EXPECT_TRUE(keysAfter.contains(key)) << "lost: " << key << "\n" << values;
}

}  // namespace
