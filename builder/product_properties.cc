// The product's identity: Property rows and summary information.
#include "installer/product_properties.h"

#include <chrono>
#include <cstdlib>

#include "base/build_time.h"
#include "base/guid_form.h"
#include "base/text.h"
#include "builder/package_builder.h"
#include "installer/installer_rules.h"
#include "installer/msi_handle.h"
#include "installer/name_based_guid.h"
#include "installer/record_helpers.h"

void CPackageBuilder::SetPropertyFromDocument(const std::string& name, const std::string& path) {
  std::string value = Text(path);
  if (name == "ProductName") value += Concatenate({" ", Text("/KALVENSTOKE/HEADER/VERSION")});
  // The installer's rules ask for codes in upper case, and it compares them
  // as text: a code written in lower case is the same code.
  if (name == "ProductCode" || name == "UpgradeCode") value = UpperCaseGuid(value);
  SetProperty(name, value);
}

void CPackageBuilder::SetProperty(const std::string& name, const std::string& value) {
  std::string key = StripSpaces(name);
  bool updated = true;
  FindOrAdd(
      database(), "select * from `Property` where `Property` = ?", {key},
      [&](MSIHANDLE view, MSIHANDLE record) {
        MsiRecordSetStringA(record, 2, value.c_str());
        updated = MsiViewModify(view, MSIMODIFY_UPDATE, record) == ERROR_SUCCESS;
      },
      [&](MSIHANDLE view) { InsertPropertyRow(view, name, value); });
  if (!updated) ReportFailure(paths_.packagePath + ": cannot write the Property row " + key);
}

void CPackageBuilder::SetSummaryProperty(int id, const std::string& path) { SetSummaryText(id, Text(path)); }

void CPackageBuilder::SetPackageCode(const std::string& path) {
  std::string code = UpperCaseGuid(Text(path));
  if (code.empty()) {
    // The installer cannot open a package without a package code, and it
    // keeps packages apart by theirs: two different packages must not share
    // one. So the code is named after everything that makes this package
    // what it is (the product, the version, every text of the document) and
    // after the build's time, which SOURCE_DATE_EPOCH fixes for a build
    // that must give the same bytes again.
    // Without it, the clock's finest count keeps apart two builds within
    // one second.
    const std::optional<std::int64_t> fixed = FixedBuildTime();
    const std::string time =
        std::to_string(fixed ? *fixed : std::chrono::system_clock::now().time_since_epoch().count());
    code = NameBasedGuid("PackageCode\n" + Text("/KALVENSTOKE/HEADER/PRODUCTCODE") + "\n" +
                         Text("/KALVENSTOKE/HEADER/VERSION") + "\n" + Text("/KALVENSTOKE") + "\n" + time);
  }
  SetSummaryText(kSummaryRevisionNumber, code);
}

void CPackageBuilder::SetSummaryText(int id, const std::string& value) { SetSummaryValue(id, VT_LPSTR, 0, value); }
