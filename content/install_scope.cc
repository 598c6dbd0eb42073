// Whom a package installs for (CPackageBuilder::ChooseInstallScope,
// FollowInstallScope): every user of the machine, as the template makes it,
// the installing user alone, or either.
//
// An install for one user needs no elevation and touches nothing of the
// machine's: its tree goes into the user's own programs folder
// (LocalAppDataFolder\Programs), its shortcuts into the user's menus (the
// installer resolves the menu folders by ALLUSERS), its values into
// HKEY_CURRENT_USER. The installer keeps track of what it installed into a
// profile through the component's key path, which must then be a value of
// the user's registry, and removes a profile folder only where a RemoveFile
// row asks it to.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "builder/package_builder.h"
#include "content/component_ids.h"
#include "content/content_rows.h"
#include "content/directory_keys.h"
#include "installer/installer_rules.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"
#include "registry/registry_keys.h"
#include "registry/registry_rows.h"

namespace {

constexpr char kLocalAppDataFolder[] = "LocalAppDataFolder";
// The folder below the user's local application data where programs
// installed for that user live. Written before the walk, which keys a tree
// folder that would take its key apart.
constexpr char kUserProgramsFolder[] = "USERPROGRAMSFOLDER";

// The component of the user's programs folder, in every feature: the
// folder goes once the last product in it is removed. A document's
// component names hold no leading underscore in practice.
constexpr char kUserProgramsComponent[] = "_UserPrograms";

// msidbComponentAttributesPermanent.
constexpr int kPermanent = 16;
// The Registry table's roots: HKCU, and HKCU or HKLM by ALLUSERS.
constexpr int kRootCurrentUser = 1;
constexpr int kRootUserOrMachine = -1;
// The word count bits: compressed source, and no elevation needed.
constexpr int kCompressedSource = 2;
constexpr int kNoElevation = 8;

// The folders of a user's profile: what installs there is that user's.
const std::set<std::string>& UserProfileFolders() {
  static const std::set<std::string> kFolders = {
      "AdminToolsFolder", "AppDataFolder", "DesktopFolder",   "FavoritesFolder", "LocalAppDataFolder",
      "MyPicturesFolder", "NetHoodFolder", "PersonalFolder",  "PrintHoodFolder", "ProgramMenuFolder",
      "RecentFolder",     "SendToFolder",  "StartMenuFolder", "StartupFolder",   "TemplateFolder"};
  return kFolders;
}

// The folders an install for one user cannot write into.
bool IsMachineFolder(const std::string& key) {
  static const std::set<std::string> kFolders = {"CommonAppDataFolder", "CommonFiles64Folder",  "CommonFilesFolder",
                                                 "FontsFolder",         "ProgramFiles64Folder", "ProgramFilesFolder",
                                                 "System16Folder",      "System64Folder",       "SystemFolder",
                                                 "WindowsFolder",       "WindowsVolume"};
  return kFolders.contains(key);
}

const char* ScopeName(InstallScope scope) {
  switch (scope) {
    case InstallScope::kUser:
      return "user";
    case InstallScope::kEither:
      return "either";
    case InstallScope::kMachine:
      break;
  }
  return "machine";
}

// The Directory table as parents, for the profile folder above a key.
class DirectoryParents {
 public:
  explicit DirectoryParents(MSIHANDLE database) {
    ScanTable(database, "Directory", [&](MSIHANDLE record) {
      parent_[GetRecordString(record, 1)] = GetRecordString(record, 2);
      return false;
    });
  }
  const std::map<std::string, std::string>& all() const { return parent_; }
  // Whether the key is a profile folder or lies below one. The walk up
  // stops at a key seen twice, so a loop of rows ends.
  bool InUserProfile(std::string key) const {
    std::set<std::string> seen;
    while (!key.empty() && seen.insert(key).second) {
      if (UserProfileFolders().contains(key)) return true;
      auto found = parent_.find(key);
      if (found == parent_.end()) return false;
      key = found->second;
    }
    return false;
  }
  std::string ParentOf(const std::string& key) const {
    auto found = parent_.find(key);
    return found == parent_.end() ? std::string() : found->second;
  }

 private:
  std::map<std::string, std::string> parent_;
};

// A key of at most 72 characters (the tables' identifier columns) with
// room for KeySet's suffix.
std::string ShortKey(const std::string& key, const std::string& fallback) { return key.size() <= 64 ? key : fallback; }

}  // namespace

ScopeChoice CPackageBuilder::ChooseInstallScope(const std::string& path, const PlatformChoice& platform) {
  std::string text = Text(path);
  ScopeChoice choice;
  choice.programsFolder = platform.programFilesFolder;
  if (EqualsCaseBlind(text, "user")) {
    choice.scope = InstallScope::kUser;
  } else if (EqualsCaseBlind(text, "either")) {
    choice.scope = InstallScope::kEither;
  } else if (!text.empty() && !EqualsCaseBlind(text, "machine")) {
    ReportElementFailure(path, text, "is no install scope (machine, user or either)");
    return choice;
  }
  if (choice.scope == InstallScope::kMachine) return choice;

  // A font is the machine's: every user sees it, and only an elevated
  // install may add it.
  ForEachElement("/KALVENSTOKE/SUPPORTFILES/FONT", [&](const std::string& fontPath) {
    ReportElementFailure(fontPath, Text(fontPath + "/NAME"),
                         Concatenate({"a font installs for every user of the machine, which an install for one user "
                                      "(HEADER/SCOPE ",
                                      ScopeName(choice.scope), ") cannot do"}));
  });

  if (choice.scope == InstallScope::kEither) {
    // Per user unless the one who installs asks for the machine
    // (MSIINSTALLPERUSER empty); the installer then moves Program Files into
    // the user's programs folder itself.
    SetProperty("ALLUSERS", "2");
    SetProperty("MSIINSTALLPERUSER", "1");
    return choice;
  }

  ForEachElement("/KALVENSTOKE/INSTALL/COMPONENT", [&](const std::string& componentPath) {
    std::string directory = Text(componentPath + "/DIRECTORY");
    if (IsMachineFolder(directory))
      ReportElementFailure(componentPath + "/DIRECTORY", directory,
                           "is a folder of the machine, which an install for one user (HEADER/SCOPE user) cannot "
                           "write into");
  });
  // No ALLUSERS at all: the install is the user's, whatever the user's
  // rights.
  bool removed = true;
  FindByKey(database(), "select * from `Property` where `Property` = ?", {"ALLUSERS"},
            [&](MSIHANDLE view, MSIHANDLE record) {
              removed = MsiViewModify(view, MSIMODIFY_DELETE, record) == ERROR_SUCCESS;
            });
  if (!removed) ReportFailure(paths_.packagePath + ": cannot remove the Property row ALLUSERS of a per-user install");
  SetSummaryValue(kSummaryWordCount, VT_I4, kCompressedSource | kNoElevation, "");

  AddStandardFolderRow(kLocalAppDataFolder);
  MsiHandle directories = OpenTableView(database(), "Directory");
  if (!directories || !InsertRow(directories.get(), 3, [&](MSIHANDLE record) {
        MsiRecordSetStringA(record, 1, kUserProgramsFolder);
        MsiRecordSetStringA(record, 2, kLocalAppDataFolder);
        MsiRecordSetStringA(record, 3, "Programs");
      }))
    ReportFailure(paths_.packagePath + ": cannot write the Directory row of the user's programs folder");
  choice.programsFolder = kUserProgramsFolder;
  return choice;
}

void CPackageBuilder::FollowInstallScope(const ScopeChoice& choice) {
  if (choice.scope == InstallScope::kMachine) return;
  const std::string scopeText = Concatenate({"(HEADER/SCOPE ", ScopeName(choice.scope), ")"});

  // Rows of other steps that only a machine install can carry out.
  ScanTable(database(), "ServiceInstall", [&](MSIHANDLE record) {
    ReportFailure(Concatenate({paths_.documentPath, ": the service ", Quote(GetRecordString(record, 2)),
                               " is the machine's, which an install for one user ", scopeText, " cannot add"}));
    return true;
  });
  ScanTable(database(), "Environment", [&](MSIHANDLE record) {
    // The name's leading marks say how and where: "*" is the machine's.
    std::string name = GetRecordString(record, 2);
    std::size_t marks = name.find_first_not_of("=+-!*");
    if (name.substr(0, marks).find('*') == std::string::npos) return false;
    ReportFailure(Concatenate({paths_.documentPath, ": the environment variable ", Quote(name.substr(marks)),
                               " is the machine's, which an install for one user ", scopeText, " cannot change"}));
    return true;
  });

  if (choice.scope == InstallScope::kUser) AddUserProgramsComponent();
  DirectoryParents directories(database());
  const int root = choice.scope == InstallScope::kUser ? kRootCurrentUser : kRootUserOrMachine;

  // The components that install into a profile, or place a shortcut to a
  // file there (an advertised shortcut is the feature's, not the
  // component's).
  std::set<std::string> features;
  ScanTable(database(), "Feature", [&](MSIHANDLE record) {
    features.insert(GetRecordString(record, 1));
    return false;
  });
  std::set<std::string> withProfileShortcut;
  ScanTable(database(), "Shortcut", [&](MSIHANDLE record) {
    if (!features.contains(GetRecordString(record, 5)) && directories.InUserProfile(GetRecordString(record, 2)))
      withProfileShortcut.insert(GetRecordString(record, 4));
    return false;
  });
  std::map<std::string, int> registryRoots;
  ScanTable(database(), "Registry", [&](MSIHANDLE record) {
    registryRoots[GetRecordString(record, 1)] = MsiRecordGetInteger(record, 2);
    return false;
  });
  struct ProfileComponent {
    std::string key;
    std::string directory;
  };
  std::vector<ProfileComponent> needKeyPath;
  std::map<std::string, std::string> componentDirectories;
  ScanTable(database(), "Component", [&](MSIHANDLE record) {
    std::string component = GetRecordString(record, 1);
    std::string directory = GetRecordString(record, 3);
    componentDirectories.emplace(component, directory);
    int attributes = MsiRecordGetInteger(record, 4);
    // A permanent component stays after the product: a key path of its
    // own would be a value left in the user's registry.
    if (attributes != MSI_NULL_INTEGER && (attributes & kPermanent)) return false;
    if (!directories.InUserProfile(directory) && !withProfileShortcut.contains(component)) return false;
    if (attributes != MSI_NULL_INTEGER && (attributes & kRegistryKeyPath)) {
      auto found = registryRoots.find(GetRecordString(record, 6));
      if (found != registryRoots.end() &&
          (found->second == kRootCurrentUser || (root == kRootUserOrMachine && found->second == root)))
        return false;
    }
    needKeyPath.push_back({component, directory});
    return false;
  });

  // Each such component's key path: a value of its own under the product's
  // key of the user, which the installer removes with it.
  RegistryKeySet registryKeys = TakenKeys(database(), "Registry");
  MsiHandle values = OpenTableView(database(), "Registry");
  if (!values && !needKeyPath.empty())
    return ReportFailure(paths_.packagePath +
                         ": cannot open the Registry table for the key paths of the user's "
                         "components");
  for (const ProfileComponent& component : needKeyPath) {
    std::string key = registryKeys.Take(ShortKey("_KeyPath_" + component.key, "_KeyPath"));
    bool written = InsertRegistryRow(values.get(), key, root, "Software\\[Manufacturer]\\[ProductName]\\Components",
                                     component.key, "[ProductVersion]", component.key);
    if (written) {
      written = false;
      FindByKey(database(), "select * from `Component` where `Component` = ?", {component.key},
                [&](MSIHANDLE view, MSIHANDLE record) {
                  int attributes = MsiRecordGetInteger(record, 4);
                  if (attributes == MSI_NULL_INTEGER) attributes = 0;
                  MsiRecordSetInteger(record, 4, attributes | kRegistryKeyPath);
                  MsiRecordSetStringA(record, 6, key.c_str());
                  written = MsiViewModify(view, MSIMODIFY_UPDATE, record) == ERROR_SUCCESS;
                });
    }
    if (!written)
      ReportFailure(paths_.packagePath + ": cannot give the component " + component.key +
                    " a key path in the user's registry");
  }

  // Every folder the product makes in a profile is removed with the
  // component that creates it, or, for a folder that holds only folders,
  // with one that creates a folder below it.
  std::set<std::string> removed;
  ScanTable(database(), "RemoveFile", [&](MSIHANDLE record) {
    if (GetRecordString(record, 3).empty()) removed.insert(GetRecordString(record, 4));
    return false;
  });
  std::map<std::string, std::string> creator;
  if (choice.scope == InstallScope::kUser) creator.emplace(kUserProgramsFolder, kUserProgramsComponent);
  auto claim = [&](std::string folder, const std::string& component) {
    std::set<std::string> seen;
    while (!folder.empty() && seen.insert(folder).second && creator.emplace(folder, component).second)
      folder = directories.ParentOf(folder);
  };
  ScanTable(database(), "CreateFolder", [&](MSIHANDLE record) {
    claim(GetRecordString(record, 1), GetRecordString(record, 2));
    return false;
  });
  for (const auto& [component, directory] : componentDirectories) claim(directory, component);

  KeySet removalKeys = TakenKeys(database(), "RemoveFile");
  MsiHandle removals = OpenTableView(database(), "RemoveFile");
  for (const auto& entry : directories.all()) {
    // A name, not a structured binding: the row's lambda takes it, and
    // clang 14 lets no lambda capture a structured binding.
    const std::string& folder = entry.first;
    if (UserProfileFolders().contains(folder) || !directories.InUserProfile(folder) || removed.contains(folder))
      continue;
    auto found = creator.find(folder);
    if (found == creator.end()) continue;  // no component makes it, so no install does
    const std::string& component = found->second;
    std::string key = removalKeys.Take(ShortKey("_RemoveFolder_" + folder, "_RemoveFolder"));
    if (!removals || !InsertRow(removals.get(), 5, [&](MSIHANDLE record) {
          MsiRecordSetStringA(record, 1, key.c_str());
          MsiRecordSetStringA(record, 2, component.c_str());
          MsiRecordSetStringA(record, 4, folder.c_str());
          MsiRecordSetInteger(record, 5, 2);  // on removal
        }))
      ReportFailure(paths_.packagePath + ": cannot write the RemoveFile row that removes the folder " + folder);
  }
}

// Wine's installer takes a RemoveFile row of a folder before the files
// inside are gone, when the folder still holds them, and removes the
// folders of CreateFolder rows last, once the tree below is empty. The
// user's programs folder therefore gets a component of its own that creates
// it, which every feature installs, whatever feature the last file goes
// with; the folder stays while another program is in it.
void CPackageBuilder::AddUserProgramsComponent() {
  MsiHandle components = OpenTableView(database(), "Component");
  MsiHandle createFolders = OpenTableView(database(), "CreateFolder");
  if (!components || !createFolders ||
      !InsertComponentRow(components.get(), kUserProgramsComponent,
                          NameBasedGuid(Text("/KALVENSTOKE/HEADER/PRODUCTCODE") + "/" + kUserProgramsComponent),
                          kUserProgramsFolder) ||
      !InsertCreateFolderRow(createFolders.get(), kUserProgramsFolder, kUserProgramsComponent))
    return ReportFailure(paths_.packagePath + ": cannot write the Component and CreateFolder rows " +
                         kUserProgramsComponent + " of the user's programs folder");
  std::vector<std::string> features;
  ScanTable(database(), "Feature", [&](MSIHANDLE record) {
    features.push_back(GetRecordString(record, 1));
    return false;
  });
  for (const std::string& feature : features) LinkFeatureComponent(feature, kUserProgramsComponent);
}
