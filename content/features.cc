// Features and feature components: the Feature tree from the document's
// FEATURE elements, the FeatureComponents links of its FEATURECOMPONENT
// elements, and the single link that custom dialogs make for the component
// that holds their values.
#include <string>

#include "builder/package_builder.h"
#include "content/directory_keys.h"
#include "content/document_values.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"

namespace {

// A feature whose description holds this text is installed through an
// advertised shortcut, which names its feature by the target file's File
// key; so the feature takes the File key of its namesake component's file.
constexpr char kFeatureShortcutMarker[] = " [feature shortcut]";

}  // namespace

void CPackageBuilder::AddFeatures(const std::string& path, const std::string& parent) {
  MsiHandle view = OpenTableView(database(), "Feature");
  if (!view) return;
  IndexedLookups lookups(*this);  // only Feature rows are added while the tree is written
  AddFeatureLevel(view.get(), path, parent);
}

void CPackageBuilder::AddFeatureLevel(MSIHANDLE view, const std::string& path, const std::string& parent) {
  ForEachElement(path + "/FEATURE", [&](const std::string& elementPath) {
    std::string name = Text(elementPath + "/NAME");
    std::string title = Text(elementPath + "/TITLE");
    std::string description = Text(elementPath + "/DESCRIPTION");
    int level = DecimalValue(Text(elementPath + "/LEVEL"));
    std::string key = InsertFeatureRow(view, name, title, description, level, parent);
    // Children name their parent by the key of its row, which for a feature
    // shortcut is a File key. One that got no key wrote no row; its children
    // still name it by its NAME.
    AddFeatureLevel(view, elementPath, key.empty() ? name : key);
  });
}

std::string CPackageBuilder::InsertFeatureRow(MSIHANDLE view, const std::string& name, const std::string& title,
                                              const std::string& description, int level, const std::string& parent) {
  std::string key = description.find(kFeatureShortcutMarker) != std::string::npos ? FindComponentFileKey(name) : name;
  StripSpaces(key);
  // Top-level features install into the top install directory.
  std::string directory = parent.empty() ? MakeDirectoryKey(state_.topInstallDirectoryPath) : std::string();
  InsertRow(view, 8, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, key.c_str());
    MsiRecordSetStringA(record, 2, StripSpaces(parent).c_str());
    MsiRecordSetStringA(record, 3, title.c_str());
    MsiRecordSetStringA(record, 4, description.c_str());
    // A refused row uses up its number all the same.
    MsiRecordSetInteger(record, 5, state_.featureDisplayCounter++);
    MsiRecordSetInteger(record, 6, level);
    MsiRecordSetStringA(record, 7, directory.c_str());
    MsiRecordSetInteger(record, 8, 0);
  });
  return key;
}

bool CPackageBuilder::FeatureExists(const std::string& name) { return !FindFeatureKey(name).empty(); }

std::string CPackageBuilder::FindFeatureKey(const std::string& name) {
  return FindFirstCaseBlind("Feature", 1, StripSpaces(name), 1);
}

void CPackageBuilder::AddFeatureComponents(const std::string& path) {
  MsiHandle view = OpenTableView(database(), "FeatureComponents");
  if (!view) return;
  IndexedLookups lookups(*this);  // only FeatureComponents rows are added here
  ForEachElement(path + "/FEATURECOMPONENT", [&](const std::string& linkPath) {
    InsertFeatureComponentRow(view.get(), Text(linkPath + "/FEATURE"), Text(linkPath + "/COMPONENT"));
  });
}

void CPackageBuilder::InsertFeatureComponentRow(MSIHANDLE view, const std::string& feature,
                                                const std::string& component) {
  // The installer compares feature keys with case, so the link stores the
  // key of the row it found, not its own spelling. A name that no Feature
  // row has may be that of a feature shortcut, keyed by its file.
  std::string featureKey = FindFeatureKey(feature);
  if (featureKey.empty()) featureKey = FindComponentFileKey(feature);
  InsertRow(view, 2, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, StripSpaces(featureKey).c_str());
    MsiRecordSetStringA(record, 2, StripSpaces(component).c_str());
  });
}

void CPackageBuilder::LinkFeatureComponent(const std::string& feature, const std::string& component) {
  MsiHandle view = OpenTableView(database(), "FeatureComponents");
  if (!view) return;
  InsertFeatureComponentRow(view.get(), feature, component);
}
