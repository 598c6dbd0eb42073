// Features and feature components: the Feature tree from the document's
// FEATURE elements, the FeatureComponents links of its FEATURECOMPONENT
// elements, and the single link that custom dialogs make for the component
// that holds their values.
#include <functional>
#include <string>

#include "base/text.h"
#include "builder/package_builder.h"
#include "content/component_ids.h"
#include "content/directory_keys.h"
#include "content/document_values.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"

namespace {

// A feature whose description holds this text is installed through an
// advertised shortcut, which names its feature by the target file's File
// key; so the feature takes the File key of its namesake component's file.
constexpr char kFeatureShortcutMarker[] = " [feature shortcut]";

// The Feature table's key column, and every column that refers to it,
// holds 38 characters.
constexpr std::size_t kFeatureKeyLimit = 38;

// The key of a feature by its NAME (a Cyrillic or Japanese one too).
std::string FeatureNameKey(const std::string& name) { return NameKey(name, kFeatureKeyLimit); }

}  // namespace

void CPackageBuilder::AddFeatures(const DirectoryWalk& walk, const std::string& path) {
  MsiHandle view = OpenTableView(database(), "Feature");
  if (!view) return ReportFailure(paths_.packagePath + ": cannot open the Feature table for the features");
  IndexedLookups lookups(*this);  // only Feature rows are added while the tree is written
  int display = 1;
  AddFeatureLevel(view.get(), path, "", MakeDirectoryKey(walk.topFolderKeyText), display);
}

void CPackageBuilder::AddFeatureLevel(MSIHANDLE view, const std::string& path, const std::string& parent,
                                      const std::string& topDirectory, int& display) {
  ForEachElement(path + "/FEATURE", [&](const std::string& elementPath) {
    std::string name = Text(elementPath + "/NAME");
    std::string title = Text(elementPath + "/TITLE");
    std::string description = Text(elementPath + "/DESCRIPTION");
    int level = DecimalValue(Text(elementPath + "/LEVEL"));
    // Top-level features install into the top install directory. A refused
    // row uses up its Display number all the same.
    std::string key = InsertFeatureRow(view, name, title, description, level, parent,
                                       parent.empty() ? topDirectory : std::string(), display++);
    // Children name their parent by the key of its row, which for a feature
    // shortcut is a File key. One that got no key wrote no row; its children
    // still name it by its NAME.
    AddFeatureLevel(view, elementPath, key.empty() ? name : key, topDirectory, display);
  });
}

std::string CPackageBuilder::FeatureRowKey(const std::string& name, const std::string& description) {
  if (description.find(kFeatureShortcutMarker) != std::string::npos) return StripSpaces(FindComponentFileKey(name));
  return FeatureNameKey(name);
}

std::string CPackageBuilder::InsertFeatureRow(MSIHANDLE view, const std::string& name, const std::string& title,
                                              const std::string& description, int level, const std::string& parent,
                                              const std::string& directory, int display) {
  std::string key = FeatureRowKey(name, description);
  // A FEATURE whose key an earlier one has is refused by the table's key,
  // which keeps the first; that refusal is the table's rule, not a loss.
  InsertRow(view, 8, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, key.c_str());
    MsiRecordSetStringA(record, 2, FeatureNameKey(parent).c_str());
    MsiRecordSetStringA(record, 3, title.c_str());
    MsiRecordSetStringA(record, 4, description.c_str());
    MsiRecordSetInteger(record, 5, display);
    MsiRecordSetInteger(record, 6, level);
    MsiRecordSetStringA(record, 7, directory.c_str());
    MsiRecordSetInteger(record, 8, 0);
  });
  return key;
}

bool CPackageBuilder::FeatureExists(const std::string& name) { return !FindFeatureKey(name).empty(); }

std::string CPackageBuilder::FindFeatureKey(const std::string& name) {
  return FindFirstCaseBlind("Feature", 1, FeatureNameKey(name), 1);
}

void CPackageBuilder::AddFeatureComponents(const std::string& path) {
  MsiHandle view = OpenTableView(database(), "FeatureComponents");
  if (!view) return ReportFailure(paths_.packagePath + ": cannot open the FeatureComponents table for the links");
  IndexedLookups lookups(*this);  // only FeatureComponents rows are added here
  ForEachElement(path + "/FEATURECOMPONENT", [&](const std::string& linkPath) {
    std::string feature = Text(linkPath + "/FEATURE");
    std::string component = Text(linkPath + "/COMPONENT");
    // A link to nothing would leave the component out of every feature,
    // installed never.
    if (ResolveFeatureKey(feature).empty())
      return ReportElementFailure(linkPath + "/FEATURE", feature, "the document has no FEATURE of that NAME");
    if (ResolveComponentKey(component).empty()) {
      // The font component exists only in a product with fonts. A document
      // that links it without listing any keeps building: the link has
      // nothing to install.
      if (EqualsCaseBlind(StripSpaces(component), kFontComponent)) return;
      return ReportElementFailure(linkPath + "/COMPONENT", component, "the document has no COMPONENT of that NAME");
    }
    InsertFeatureComponentRow(view.get(), feature, component);
  });
}

std::string CPackageBuilder::ResolveFeatureKey(const std::string& name) {
  std::string key = FindFeatureKey(name);
  if (!key.empty()) return key;
  // No row has the name as key: a feature shortcut's row has its file's,
  // which the FEATURE element of that name gives (the first of a name, in
  // the order the tree is written).
  if (!documentFeatureKeysRead_) {
    documentFeatureKeysRead_ = true;
    std::function<void(const std::string&)> readLevel = [&](const std::string& path) {
      ForEachElement(path + "/FEATURE", [&](const std::string& elementPath) {
        std::string featureName = Text(elementPath + "/NAME");
        std::string featureKey = FeatureRowKey(featureName, Text(elementPath + "/DESCRIPTION"));
        if (!featureKey.empty()) documentFeatureKeys_.try_emplace(LowerCase(StripSpaces(featureName)), featureKey);
        readLevel(elementPath);
      });
    };
    readLevel("/KALVENSTOKE/INSTALL");
  }
  auto found = documentFeatureKeys_.find(LowerCase(StripSpaces(name)));
  return found == documentFeatureKeys_.end() ? std::string() : found->second;
}

void CPackageBuilder::InsertFeatureComponentRow(MSIHANDLE view, const std::string& feature,
                                                const std::string& component) {
  // The installer compares keys with case, so the link stores the keys of
  // the rows it found, not its own spelling.
  std::string featureKey = ResolveFeatureKey(feature);
  std::string componentKey = ResolveComponentKey(component);
  if (componentKey.empty()) componentKey = StripSpaces(component);
  bool written = InsertRow(view, 2, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, featureKey.c_str());
    MsiRecordSetStringA(record, 2, componentKey.c_str());
  });
  // A link made twice (the document's and a dialog's, say) is one link.
  if (!written && !FindByKey(database(), "select * from `FeatureComponents` where `Feature_` = ? and `Component_` = ?",
                             {featureKey, componentKey}, nullptr))
    ReportFailure(paths_.packagePath + ": cannot write the FeatureComponents row linking " + featureKey + " to " +
                  componentKey);
}

void CPackageBuilder::LinkFeatureComponent(const std::string& feature, const std::string& component) {
  // A product without features installs nothing, its dialogs' values
  // neither: there is no feature to link to.
  if (ResolveFeatureKey(feature).empty()) return;
  MsiHandle view = OpenTableView(database(), "FeatureComponents");
  if (!view)
    return ReportFailure(paths_.packagePath + ": cannot open the FeatureComponents table to link " + component);
  InsertFeatureComponentRow(view.get(), feature, component);
}
