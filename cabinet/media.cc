// The package's Media rows: every file with a sequence number up to a row's
// LastSequence, and above the row before, lies in that row's cabinet, which
// the cabinet pass embeds as a stream named after the cabinet file ("#"
// marks a stream inside the package).
//
// A product has one cabinet while its files fit in one; past that, the
// build pass splits them in staging order: the cabinet it fills is closed
// when the next file might not fit, its Media row written, and the
// directive file told to start the next one (app.cab, app2.cab, ...).
// Files are counted at the most room they could take, so the cabinets the
// maker makes never pass the limit, whatever the files hold.
#include <algorithm>
#include <cstdlib>

#include "base/cabinet_limits.h"
#include "base/paths.h"
#include "builder/package_builder.h"
#include "cabinet/cabinet_rows.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"

namespace {

// The LastSequence of a package that holds no more files than this.
constexpr int kUsualLastSequence = 9999;

}  // namespace

bool UpdateMediaRows(MSIHANDLE database, const std::function<bool(MSIHANDLE record)>& change) {
  MsiHandle view;
  if (MsiDatabaseOpenViewA(database, "SELECT * FROM `Media`", view.out()) != ERROR_SUCCESS ||
      MsiViewExecute(view.get(), 0) != ERROR_SUCCESS)
    return false;
  bool updated = true;
  for (MsiHandle record; MsiViewFetch(view.get(), record.out()) == ERROR_SUCCESS; record.reset())
    if (change(record.get())) updated &= MsiViewModify(view.get(), MSIMODIFY_UPDATE, record.get()) == ERROR_SUCCESS;
  return updated;
}

std::string CabinetNameInSet(const std::string& firstName, int number) {
  if (number <= 1) return firstName;
  std::size_t dot = firstName.rfind('.');
  if (dot == std::string::npos || dot == 0) dot = firstName.size();
  return firstName.substr(0, dot) + std::to_string(number) + firstName.substr(dot);
}

void CPackageBuilder::AddMediaRow() {
  // The row is written between the directory walk and the fonts, and files
  // past its LastSequence are lost to the installer: it counts the files
  // staged so far and one number for every FONT element still to come,
  // which each take one whether or not their staging succeeds.
  int lastSequence =
      std::max(kUsualLastSequence, (state_.fileSequenceCounter - 1) + Count("/KALVENSTOKE/SUPPORTFILES/FONT"));
  MsiHandle view = OpenTableView(database(), "Media");
  if (!view) return;
  InsertMediaRow(view.get(), state_.cabinetNumber,
                 CabinetNameInSet(AfterLastSeparator(paths_.cabinetPath), state_.cabinetNumber), lastSequence);
  state_.openCabinetHasMediaRow = true;
  state_.openCabinetLastSequence = lastSequence;
}

void CPackageBuilder::MakeRoomInCabinet(unsigned long long size, const std::string& stagedName) {
  const unsigned long long room = CabinetRoomFor(size, stagedName.size());
  const bool full = state_.cabinetFiles == kMaxCabinetFiles ||
                    (state_.cabinetFiles > 0 && state_.cabinetRoomTaken + room > state_.maxCabinetBytes);
  if (full) {
    // The open cabinet ends with the file staged last.
    const int lastSequence = state_.fileSequenceCounter - 1;
    const std::string firstName = AfterLastSeparator(paths_.cabinetPath);
    if (state_.openCabinetHasMediaRow) {
      // A row left covering the next cabinet's files would send the
      // installer to the wrong cabinet for them.
      bool found = false;
      const bool updated = UpdateMediaRows(database(), [&](MSIHANDLE record) {
        if (MsiRecordGetInteger(record, 1) != state_.cabinetNumber) return false;
        found = true;
        MsiRecordSetInteger(record, 2, lastSequence);
        return true;
      });
      if (!updated || !found)
        ReportFailure(paths_.packagePath + ": the Media row of disk " + std::to_string(state_.cabinetNumber) +
                      " cannot be given its LastSequence");
    } else if (MsiHandle view = OpenTableView(database(), "Media")) {
      InsertMediaRow(view.get(), state_.cabinetNumber, CabinetNameInSet(firstName, state_.cabinetNumber), lastSequence);
    }
    ++state_.cabinetNumber;
    if (state_.openCabinetHasMediaRow) {
      if (MsiHandle view = OpenTableView(database(), "Media"))
        InsertMediaRow(view.get(), state_.cabinetNumber, CabinetNameInSet(firstName, state_.cabinetNumber),
                       state_.openCabinetLastSequence);
    }
    AppendDirectiveCommand(".Set CabinetName" + std::to_string(state_.cabinetNumber) + "=" +
                           CabinetNameInSet(firstName, state_.cabinetNumber));
    AppendDirectiveCommand(".New Cabinet");
    state_.cabinetRoomTaken = kCabinetHeaderBytes;
    state_.cabinetFiles = 0;
  }
  state_.cabinetRoomTaken += room;
  ++state_.cabinetFiles;
}

void InsertMediaRow(MSIHANDLE view, int diskId, const std::string& cabinetName, int lastSequence) {
  InsertRow(view, 6, [&](MSIHANDLE record) {
    MsiRecordSetInteger(record, 1, diskId);
    MsiRecordSetInteger(record, 2, lastSequence);
    MsiRecordSetStringA(record, 4, StripSpaces("#" + cabinetName).c_str());
  });
}
