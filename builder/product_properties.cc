// The product's identity: Property rows and summary information.
#include "builder/package_builder.h"
#include "installer/msi_handle.h"
#include "installer/product_properties.h"
#include "installer/record_helpers.h"

void CPackageBuilder::SetPropertyFromDocument(const std::string& name, const std::string& path) {
  std::string value = Text(path);
  if (name == "ProductName") value += " " + Text("/KALVENSTOKE/HEADER/VERSION");
  SetProperty(name, value);
}

void CPackageBuilder::SetProperty(const std::string& name, const std::string& value) {
  std::string key = StripSpaces(name);
  FindOrAdd(
      database(), "select * from `Property` where `Property` = ?", {key},
      [&](MSIHANDLE view, MSIHANDLE record) {
        MsiRecordSetStringA(record, 2, value.c_str());
        MsiViewModify(view, MSIMODIFY_UPDATE, record);
      },
      [&](MSIHANDLE view) { InsertPropertyRow(view, name, value); });
}

void CPackageBuilder::SetSummaryProperty(int id, const std::string& path) { SetSummaryText(id, Text(path)); }

void CPackageBuilder::SetSummaryText(int id, const std::string& value) {
  MsiHandle summary;
  if (MsiGetSummaryInformationA(database(), paths_.packagePath.c_str(), 10, summary.out()) != ERROR_SUCCESS) return;
  MsiSummaryInfoSetPropertyA(summary.get(), static_cast<UINT>(id), VT_LPSTR, 0, nullptr, value.c_str());
  MsiSummaryInfoPersist(summary.get());
}
