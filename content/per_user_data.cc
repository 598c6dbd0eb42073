// What one user owns and what every user shares, kept apart by component:
// the installer counts a component installed once it is on the machine, so
// a component that mixes the two leaves the next user without his part.
// And the icons of advertised shortcuts, which the shell reads by their
// extension.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "builder/package_builder.h"
#include "content/content_rows.h"
#include "content/file_names.h"
#include "installer/installer_rules.h"
#include "installer/msi_handle.h"
#include "installer/name_based_guid.h"
#include "installer/record_helpers.h"
#include "registry/registry_keys.h"
#include "registry/registry_rows.h"

namespace {

constexpr int kRootCurrentUser = 1;
// HKEY_CURRENT_USER in a per-user install, HKEY_LOCAL_MACHINE in a
// per-machine one.
constexpr int kRootOfInstallContext = -1;

// The folders of the user's profile: in a per-user install each user's own
// (in a per-machine one the All Users ones, where the shell has them).
bool IsProfileFolder(const std::string& key) {
  static const std::set<std::string> kFolders = {
      "AppDataFolder", "DesktopFolder",   "FavoritesFolder", "LocalAppDataFolder", "MyPicturesFolder",
      "NetHoodFolder", "PersonalFolder",  "PrintHoodFolder", "ProgramMenuFolder",  "RecentFolder",
      "SendToFolder",  "StartMenuFolder", "StartupFolder",   "TemplateFolder",     "AdminToolsFolder"};
  return kFolders.contains(key);
}

struct ComponentRow {
  std::string directory;
  int attributes = 0;
  std::string guid;
  std::string keyPath;
};

std::map<std::string, ComponentRow> ReadComponents(MSIHANDLE database) {
  std::map<std::string, ComponentRow> components;
  ScanTable(database, "Component", [&](MSIHANDLE record) {
    components[GetRecordString(record, 1)] = {GetRecordString(record, 3), MsiRecordGetInteger(record, 4),
                                              GetRecordString(record, 2), GetRecordString(record, 6)};
    return false;
  });
  return components;
}

}  // namespace

void CPackageBuilder::SeparatePerUserValues() {
  // Per component, its HKEY_CURRENT_USER values and whether it holds
  // anything else.
  std::map<std::string, std::vector<std::string>> userValues;
  std::set<std::string> holdsMachineData;
  ScanTable(database(), "Registry", [&](MSIHANDLE record) {
    std::string component = GetRecordString(record, 6);
    if (MsiRecordGetInteger(record, 2) == kRootCurrentUser)
      userValues[component].push_back(GetRecordString(record, 1));
    else
      holdsMachineData.insert(component);
    return false;
  });
  ScanTable(database(), "File", [&](MSIHANDLE record) {
    holdsMachineData.insert(GetRecordString(record, 2));
    return false;
  });
  std::map<std::string, ComponentRow> components = ReadComponents(database());
  std::vector<std::pair<std::string, std::string>> links;  // feature, component
  ScanTable(database(), "FeatureComponents", [&](MSIHANDLE record) {
    links.emplace_back(GetRecordString(record, 1), GetRecordString(record, 2));
    return false;
  });

  for (const auto& [component, values] : userValues) {
    auto row = components.find(component);
    if (!holdsMachineData.contains(component) || row == components.end()) continue;
    const std::string userComponent = component + ".User";
    if (components.contains(userComponent))
      return ReportFailure(paths_.packagePath + ": the component " + component +
                           " holds HKEY_CURRENT_USER values beside per-machine data, and the component " +
                           userComponent + " that would hold them is taken");
    // Named after the component's own identifier: the values stay under
    // one identifier in every version that keeps the component's.
    MsiHandle componentView = OpenTableView(database(), "Component");
    if (!componentView ||
        !InsertComponentRow(componentView.get(), userComponent, NameBasedGuid("Per-user values of " + row->second.guid),
                            row->second.directory, (row->second.attributes & kComponent64Bit) | kRegistryKeyPath,
                            values.front()))
      return ReportFailure(paths_.packagePath + ": cannot write the Component row " + userComponent);
    for (const std::string& value : values) {
      bool moved = false;
      FindByKey(database(), "select * from `Registry` where `Registry` = ?", {value},
                [&](MSIHANDLE view, MSIHANDLE record) {
                  MsiRecordSetStringA(record, 6, userComponent.c_str());
                  moved = MsiViewModify(view, MSIMODIFY_UPDATE, record) == ERROR_SUCCESS;
                });
      if (!moved)
        return ReportFailure(paths_.packagePath + ": cannot move the Registry row " + value + " to " + userComponent);
    }
    MsiHandle linkView = OpenTableView(database(), "FeatureComponents");
    // No structured binding here: clang before 16 cannot capture one in a lambda.
    for (const auto& link : links) {
      const std::string& feature = link.first;
      if (link.second == component && (!linkView || !InsertRow(linkView.get(), 2, [&](MSIHANDLE record) {
            MsiRecordSetStringA(record, 1, feature.c_str());
            MsiRecordSetStringA(record, 2, userComponent.c_str());
          })))
        return ReportFailure(paths_.packagePath + ": cannot link the component " + userComponent + " to the feature " +
                             feature);
    }
    // Its key path was one of the values that moved, maybe.
    SetComponentKeyPath(component);
  }
}

void CPackageBuilder::KeyProfileComponents(InstallScope scope) {
  if (scope != InstallScope::kMachine) return;
  std::map<std::string, std::string> parents;
  ScanTable(database(), "Directory", [&](MSIHANDLE record) {
    parents[GetRecordString(record, 1)] = GetRecordString(record, 2);
    return false;
  });
  auto inProfile = [&](std::string folder) {
    for (std::size_t steps = 0; !folder.empty() && steps <= parents.size(); ++steps) {
      if (IsProfileFolder(folder)) return true;
      auto parent = parents.find(folder);
      if (parent == parents.end() || parent->second == folder) break;
      folder = parent->second;
    }
    return false;
  };
  std::set<std::string> features;
  ScanTable(database(), "Feature", [&](MSIHANDLE record) {
    features.insert(GetRecordString(record, 1));
    return false;
  });
  std::set<std::string> profileShortcutComponents;
  ScanTable(database(), "Shortcut", [&](MSIHANDLE record) {
    if (!features.contains(GetRecordString(record, 5)) && inProfile(GetRecordString(record, 2)))
      profileShortcutComponents.insert(GetRecordString(record, 4));
    return false;
  });
  std::map<std::string, ComponentRow> components = ReadComponents(database());
  // So is a component of the product's own that installs into the profile:
  // the system folders' permanent components stay as they are, since a
  // value they keyed on would outlive every product.
  for (const auto& [component, row] : components)
    if (!component.starts_with("_SystemFolder_") && inProfile(row.directory))
      profileShortcutComponents.insert(component);
  if (profileShortcutComponents.empty()) return;
  RegistryKeySet registryKeys = TakenKeys(database(), "Registry");
  MsiHandle registryView = OpenTableView(database(), "Registry");
  if (!registryView) return ReportFailure(paths_.packagePath + ": cannot open the Registry table for the shortcuts");
  for (const std::string& component : profileShortcutComponents) {
    auto row = components.find(component);
    if (row == components.end() || (row->second.attributes & kRegistryKeyPath)) continue;
    // A file key path is on the machine once the first user installed: the
    // next one would get no shortcut. The value is the user's own in a
    // per-user install, the machine's (as the shortcut is) in a
    // per-machine one.
    const std::string key = registryKeys.Take(component + ".Installed");
    if (!InsertRegistryRow(registryView.get(), key, kRootOfInstallContext, "Software\\[Manufacturer]\\[ProductName]",
                           key, "#1", component))
      return ReportFailure(paths_.packagePath + ": cannot write the Registry row of the shortcuts of " + component);
    bool keyed = false;
    FindByKey(database(), "select * from `Component` where `Component` = ?", {component},
              [&](MSIHANDLE view, MSIHANDLE record) {
                MsiRecordSetInteger(record, 4, row->second.attributes | kRegistryKeyPath);
                MsiRecordSetStringA(record, 6, key.c_str());
                keyed = MsiViewModify(view, MSIMODIFY_UPDATE, record) == ERROR_SUCCESS;
              });
    if (!keyed)
      return ReportFailure(paths_.packagePath + ": cannot write the key path of the Component row " + component);
  }
}

void CPackageBuilder::NameShortcutIconsByTarget(const std::string& supportPath) {
  std::set<std::string> features;
  ScanTable(database(), "Feature", [&](MSIHANDLE record) {
    features.insert(GetRecordString(record, 1));
    return false;
  });
  std::map<std::string, ComponentRow> components = ReadComponents(database());
  // The component's key file of a shortcut that may need an icon of its
  // own; null for one that keeps its icon.
  auto candidateKeyFile = [&](MSIHANDLE record) -> const std::string* {
    auto component = components.find(GetRecordString(record, 4));
    if (GetRecordString(record, 9).empty() || !features.contains(GetRecordString(record, 5)) ||
        component == components.end() || (component->second.attributes & kRegistryKeyPath))
      return nullptr;
    return &component->second.keyPath;
  };
  // Only those key files' names are read: the names of every File row
  // would be held at once, on a product of many files more than this step
  // needs by far.
  std::set<std::string> keyFiles;
  ScanTable(database(), "Shortcut", [&](MSIHANDLE record) {
    if (const std::string* keyFile = candidateKeyFile(record)) keyFiles.insert(*keyFile);
    return false;
  });
  std::map<std::string, std::string> fileNames;  // File key, long name
  if (!keyFiles.empty())
    ScanTable(database(), "File", [&](MSIHANDLE record) {
      std::string key = GetRecordString(record, 1);
      if (!keyFiles.contains(key)) return false;
      std::string name = GetRecordString(record, 3);
      fileNames[key] = name.substr(name.find('|') + 1);
      return false;
    });
  std::set<std::string> icons;
  ScanTable(database(), "Icon", [&](MSIHANDLE record) {
    icons.insert(GetRecordString(record, 1));
    return false;
  });
  // The extension of a name, lower-cased, with its dot; empty without one.
  auto extensionOf = [](const std::string& name) {
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : LowerCase(name.substr(dot));
  };

  std::vector<std::pair<std::string, std::string>> renamed;  // Shortcut key, Icon key
  std::map<std::string, std::string> copies;                 // Icon key of the copy, ICON's
  ScanTable(database(), "Shortcut", [&](MSIHANDLE record) {
    const std::string* candidate = candidateKeyFile(record);
    if (!candidate) return false;
    std::string icon = GetRecordString(record, 9);
    auto keyFile = fileNames.find(*candidate);
    if (keyFile == fileNames.end()) return false;
    std::string extension = extensionOf(keyFile->second);
    if (extension.empty() || extensionOf(icon) == extension) return false;
    std::string copy = WithoutExtension(icon) + extension;
    if (icons.contains(copy) && !copies.contains(copy)) copy = icon + extension;
    copies.emplace(copy, icon);
    renamed.emplace_back(GetRecordString(record, 1), copy);
    return false;
  });
  if (renamed.empty()) return;

  // The copies hold the ICON element's own bytes.
  std::map<std::string, std::string> iconFiles;  // Icon key, source path
  ForEachElement(supportPath + "/ICON", [&](const std::string& itemPath) {
    iconFiles.try_emplace(IconKey(Text(itemPath + "/NAME")),
                          JoinPath(Text(itemPath + "/LOCALPATH"), Text(itemPath + "/NAME")));
  });
  MsiHandle iconView = OpenTableView(database(), "Icon");
  if (!iconView) return ReportFailure(paths_.packagePath + ": cannot open the Icon table for the shortcuts' icons");
  for (const auto& [copy, icon] : copies) {
    if (icons.contains(copy)) continue;
    auto source = iconFiles.find(icon);
    if (source == iconFiles.end() || !InsertStreamRowFromFile(iconView.get(), copy, source->second))
      return ReportFailure(paths_.packagePath + ": cannot write the Icon row " + copy + " of the icon " + icon);
  }
  for (const auto& entry : renamed) {
    const std::string& shortcut = entry.first;
    const std::string& copy = entry.second;
    bool updated = false;
    FindByKey(database(), "select * from `Shortcut` where `Shortcut` = ?", {shortcut},
              [&](MSIHANDLE view, MSIHANDLE record) {
                MsiRecordSetStringA(record, 9, copy.c_str());
                updated = MsiViewModify(view, MSIMODIFY_UPDATE, record) == ERROR_SUCCESS;
              });
    if (!updated)
      return ReportFailure(paths_.packagePath + ": cannot give the Shortcut row " + shortcut + " its icon " + copy);
  }
}
