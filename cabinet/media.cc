// The package's one Media row: every file with a sequence number up to 9999
// lies in the cabinet that the cabinet pass embeds as a stream named after
// the cabinet file ("#" marks a stream inside the package).
#include "app/package_builder.h"
#include "app/paths.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"

void CPackageBuilder::AddMediaRow() {
  if (MsiHandle view = OpenTableView(database, "Media")) InsertMediaRow(view.get(), cabinetPath);
}

void CPackageBuilder::InsertMediaRow(MSIHANDLE view, const std::string& cabinetPath) {
  InsertRow(view, 6, [&](MSIHANDLE record) {
    MsiRecordSetInteger(record, 1, 1);
    MsiRecordSetInteger(record, 2, 9999);
    MsiRecordSetStringA(record, 4, StripSpaces("#" + AfterLastSeparator(cabinetPath)).c_str());
  });
}
