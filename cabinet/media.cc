// The package's one Media row: every file with a sequence number up to its
// LastSequence lies in the cabinet that the cabinet pass embeds as a stream
// named after the cabinet file ("#" marks a stream inside the package).
#include <algorithm>

#include "base/paths.h"
#include "builder/package_builder.h"
#include "cabinet/cabinet_rows.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"

namespace {

// The LastSequence of a package that holds no more files than this.
constexpr int kUsualLastSequence = 9999;

}  // namespace

void CPackageBuilder::AddMediaRow() {
  // The row is written between the directory walk and the fonts, and files
  // past its LastSequence are lost to the installer: it counts the files
  // staged so far and one number for every FONT element still to come,
  // which each take one whether or not their staging succeeds.
  int lastSequence =
      std::max(kUsualLastSequence, (state_.fileSequenceCounter - 1) + Count("/KALVENSTOKE/SUPPORTFILES/FONT"));
  if (MsiHandle view = OpenTableView(database(), "Media")) InsertMediaRow(view.get(), paths_.cabinetPath, lastSequence);
}

void InsertMediaRow(MSIHANDLE view, const std::string& cabinetPath, int lastSequence) {
  InsertRow(view, 6, [&](MSIHANDLE record) {
    MsiRecordSetInteger(record, 1, 1);
    MsiRecordSetInteger(record, 2, lastSequence);
    MsiRecordSetStringA(record, 4, StripSpaces("#" + AfterLastSeparator(cabinetPath)).c_str());
  });
}
