// The version rule and the Upgrade rows of a product (CPackageBuilder::
// AddUpgrades).
#include "builder/upgrades.h"

#include "base/guid_form.h"
#include "builder/package_builder.h"
#include "installer/msi_handle.h"
#include "installer/product_properties.h"
#include "installer/record_helpers.h"

namespace {

// msidbUpgradeAttributes*: carry the older product's feature states over,
// and only detect (never remove) the newer one.
constexpr int kMigrateFeatures = 1;
constexpr int kOnlyDetect = 2;

}  // namespace

bool IsInstallerVersion(const std::string& text) {
  static constexpr long kLimits[] = {255, 255, 65535, 65535};
  std::size_t field = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('.', start);
    if (end == std::string::npos) end = text.size();
    if (field == 4 || end == start || end - start > 5) return false;
    long value = 0;
    for (std::size_t i = start; i < end; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      value = value * 10 + (text[i] - '0');
    }
    if (value > kLimits[field]) return false;
    ++field;
    if (end == text.size()) return true;
    start = end + 1;
  }
}

bool InsertUpgradeRow(MSIHANDLE view, const std::string& upgradeCode, const std::string& versionMin,
                      const std::string& versionMax, int attributes, const std::string& actionProperty) {
  return InsertRow(view, 7, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, upgradeCode.c_str());
    if (!versionMin.empty()) MsiRecordSetStringA(record, 2, versionMin.c_str());
    if (!versionMax.empty()) MsiRecordSetStringA(record, 3, versionMax.c_str());
    MsiRecordSetInteger(record, 5, attributes);
    MsiRecordSetStringA(record, 7, actionProperty.c_str());
  });
}

void CPackageBuilder::AddUpgrades(const std::string& headerPath) {
  const std::string versionPath = headerPath + "/VERSION";
  std::string version = Text(versionPath);
  // CheckNeededValues refused a version the installer cannot read.
  if (!version.empty() && !IsInstallerVersion(version)) return;
  std::string upgradeCode = UpperCaseGuid(Text(headerPath + "/UPGRADECODE"));
  if (upgradeCode.empty() || version.empty()) return;

  MsiHandle view = OpenTableView(database(), "Upgrade");
  // Every older version is removed by this one (the minimum version is
  // left open, the maximum is exclusive); a newer one is only detected, and
  // PreventDowngrade ends the install when one is.
  if (!view || !InsertUpgradeRow(view.get(), upgradeCode, "", version, kMigrateFeatures, kOlderVersionProperty) ||
      !InsertUpgradeRow(view.get(), upgradeCode, version, "", kOnlyDetect, kNewerVersionProperty))
    return ReportFailure(paths_.packagePath + ": cannot write the Upgrade rows of " + upgradeCode);

  // The installer hands only secure properties from the UI to the execute
  // sequence: the action properties must be among them.
  std::string secure = std::string(kOlderVersionProperty) + ";" + kNewerVersionProperty;
  FindOrAdd(
      database(), "select * from `Property` where `Property` = ?", {"SecureCustomProperties"},
      [&](MSIHANDLE propertyView, MSIHANDLE record) {
        std::string value = GetRecordString(record, 2);
        MsiRecordSetStringA(record, 2, (value.empty() ? secure : value + ";" + secure).c_str());
        MsiViewModify(propertyView, MSIMODIFY_UPDATE, record);
      },
      [&](MSIHANDLE propertyView) { InsertPropertyRow(propertyView, "SecureCustomProperties", secure); });
}
