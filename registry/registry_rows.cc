// The Registry row writers that every Registry row of the package passes
// through, and the product's own registry value for dialog controls.
#include "registry/registry_rows.h"
#include "registry/remove_registry_rows.h"

#include "builder/package_builder.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"
#include "registry/registry_keys.h"

bool InsertRegistryRow(MSIHANDLE view, int root, const std::string& keyPath, const std::string& valueName,
                       const std::string& valueText, const std::string& componentName) {
  return InsertRegistryRow(view, StripSpaces(valueName), root, keyPath, valueName, valueText, componentName);
}

bool InsertRegistryRow(MSIHANDLE view, const std::string& registryKey, int root, const std::string& keyPath,
                       const std::string& valueName, const std::string& valueText, const std::string& componentName) {
  return InsertRow(view, 6, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, registryKey.c_str());
    MsiRecordSetInteger(record, 2, root);
    MsiRecordSetStringA(record, 3, keyPath.c_str());
    MsiRecordSetStringA(record, 4, valueName.c_str());
    MsiRecordSetStringA(record, 5, valueText.c_str());
    MsiRecordSetStringA(record, 6, NameKey(componentName).c_str());
  });
}

void CPackageBuilder::InsertProductRegistryValue(const std::string& valueName, const std::string& valueText,
                                                 const std::string& componentName, const FileKeyTable& fileKeys) {
  MsiHandle view = OpenTableView(database(), "Registry");
  if (!view) return ReportFailure(paths_.packagePath + ": cannot open the Registry table for the value " + valueName);
  // Keyed as the script's values are, by the identifier characters of the
  // name (a name in another script has none: "Default"). A value of the
  // registration script may hold the same key (both "Units", say): this one
  // then takes a suffix instead of being lost.
  const std::string wanted = RemoveRegistryKeyFor("", StripSpaces(valueName));
  const std::string registryKey =
      productValueKeys_ ? productValueKeys_->keys.Take(wanted) : TakenKeys(database(), "Registry").Take(wanted);
  // The installer resolves the key path from the Manufacturer and
  // ProductName properties at install time.
  if (!InsertRegistryRow(view.get(), registryKey, 1, "SOFTWARE\\[Manufacturer]\\[ProductName]", StripSpaces(valueName),
                         ExpandFileReferences(valueText, fileKeys), NameKey(componentName)))
    ReportFailure(paths_.packagePath + ": cannot write the Registry row of the value " + valueName);
}

CPackageBuilder::ProductValueKeys::ProductValueKeys(CPackageBuilder& builder)
    : builder_(builder), inCharge_(!builder.productValueKeys_) {
  if (!inCharge_) return;
  keys = TakenKeys(builder_.database(), "Registry");
  builder_.productValueKeys_ = this;
}

CPackageBuilder::ProductValueKeys::~ProductValueKeys() {
  if (inCharge_) builder_.productValueKeys_ = nullptr;
}

void CPackageBuilder::ProductValueKeys::NoteComponent(const std::string& name) {
  if (noted_.insert(name).second) components.push_back(name);
}
