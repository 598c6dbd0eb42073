// The system folders a product installs into (CPackageBuilder::
// KeepSystemFolders): each gets a permanent component of its own that
// creates it and holds it, so that removing the product never removes it.
//
// Windows' installer removes only the folders it created, and those of
// CreateFolder and RemoveFile rows, so a system folder stays there anyway.
// Wine's removes, for every component it removes, the component's folder
// and each folder below it in the Directory table once empty, unless a
// CreateFolder row names that folder: a fresh prefix's empty Fonts or
// Desktop folder would go with the product's last font or desktop file.
// The CreateFolder row of a component that is never removed spares it.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "builder/package_builder.h"
#include "content/component_ids.h"
#include "content/content_rows.h"
#include "content/directory_keys.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"

namespace {

// msidbComponentAttributesPermanent: the installer never removes the
// component, nor what it holds.
constexpr int kPermanent = 16;

// The key of the component that holds a system folder; a document's
// component names hold no leading underscore in practice.
std::string SystemFolderComponent(const std::string& folder) { return "_SystemFolder_" + folder; }

}  // namespace

void CPackageBuilder::KeepSystemFolders(const PlatformChoice& platform) {
  std::map<std::string, std::string> folderOfComponent;
  ScanTable(database(), "Component", [&](MSIHANDLE record) {
    std::string directory = GetRecordString(record, 3);
    if (IsSystemFolder(directory)) folderOfComponent[GetRecordString(record, 1)] = directory;
    return false;
  });
  // The system folders that a feature installs into: whichever feature
  // installs a component there installs the folder's own component too.
  std::set<std::string> folders;
  std::vector<std::pair<std::string, std::string>> links;  // feature, folder
  ScanTable(database(), "FeatureComponents", [&](MSIHANDLE record) {
    auto found = folderOfComponent.find(GetRecordString(record, 2));
    if (found == folderOfComponent.end()) return false;
    links.emplace_back(GetRecordString(record, 1), found->second);
    folders.insert(found->second);
    return false;
  });
  if (folders.empty()) return;

  MsiHandle components = OpenTableView(database(), "Component");
  MsiHandle createFolders = OpenTableView(database(), "CreateFolder");
  MsiHandle featureComponents = OpenTableView(database(), "FeatureComponents");
  if (!components || !createFolders || !featureComponents)
    return ReportFailure(paths_.packagePath +
                         ": cannot open the Component, CreateFolder and FeatureComponents tables "
                         "for the system folders kept");
  auto cannotWrite = [&](const std::string& what) {
    ReportFailure(paths_.packagePath + ": cannot write the " + what + " that keeps a system folder");
  };
  for (const std::string& folder : folders) {
    std::string component = SystemFolderComponent(folder);
    // No key path: the folder is its key path.
    if (!InsertComponentRow(components.get(), component, SystemFolderComponentGuid(folder, platform.x64), folder,
                            kPermanent, ""))
      cannotWrite("Component row " + component);
    if (!InsertCreateFolderRow(createFolders.get(), folder, component)) cannotWrite("CreateFolder row of " + folder);
  }
  // A feature with two components in one folder links its component once.
  std::set<std::pair<std::string, std::string>> linked;
  for (const auto& link : links) {
    // Named apart, not bound: a lambda below takes them by reference.
    const std::string& feature = link.first;
    const std::string& folder = link.second;
    std::string component = SystemFolderComponent(folder);
    if (!linked.emplace(feature, component).second) continue;
    if (!InsertRow(featureComponents.get(), 2, [&](MSIHANDLE record) {
          MsiRecordSetStringA(record, 1, feature.c_str());
          MsiRecordSetStringA(record, 2, component.c_str());
        }))
      cannotWrite("FeatureComponents row linking " + feature + " to " + component);
  }
}
