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
#include <string>

#include "base/cabinet_limits.h"
#include "base/identifier.h"
#include "base/paths.h"
#include "base/text.h"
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

CabinetPlan CPackageBuilder::PlanCabinets() {
  CabinetPlan plan;
  // The installer's limit, or a smaller one from KALVENSTOKE_MAX_CABINET_SIZE,
  // for media of a given size and for trying a split without gigabytes of
  // files.
  Result<unsigned long long> limit = ByteLimitFromEnvironment("KALVENSTOKE_MAX_CABINET_SIZE", kMaxCabinetBytes);
  if (!limit) ReportFailure(limit.error());
  plan.maxCabinetBytes = limit ? *limit : kMaxCabinetBytes;
  return plan;
}

void CPackageBuilder::AddMediaRow(FileStaging& staging) {
  // The row is written between the directory walk and the fonts, and files
  // past its LastSequence are lost to the installer: it counts the files
  // staged so far and one number for every FONT element still to come,
  // which each take one whether or not their staging succeeds.
  CabinetPlan& plan = staging.cabinets;
  int lastSequence =
      std::max(kUsualLastSequence, (staging.fileSequenceCounter - 1) + Count("/KALVENSTOKE/SUPPORTFILES/FONT"));
  WriteMediaRow(plan.cabinetNumber, lastSequence);
  plan.openCabinetHasMediaRow = true;
  plan.openCabinetLastSequence = lastSequence;
}

void CPackageBuilder::PlaceInCabinet(FileStaging& staging, unsigned long long size, const std::string& stagedName) {
  CabinetPlan& plan = staging.cabinets;
  const unsigned long long room = CabinetRoomFor(size, stagedName.size());
  const bool full = plan.files == kMaxCabinetFiles || (plan.files > 0 && plan.roomTaken + room > plan.maxCabinetBytes);
  if (full) StartNextCabinet(staging);
  plan.roomTaken += room;
  ++plan.files;
}

void CPackageBuilder::StartNextCabinet(FileStaging& staging) {
  CabinetPlan& plan = staging.cabinets;
  // The open cabinet ends with the file staged last.
  const int lastSequence = staging.fileSequenceCounter - 1;
  if (plan.openCabinetHasMediaRow) {
    // A row left covering the next cabinet's files would send the
    // installer to the wrong cabinet for them.
    bool found = false;
    const bool updated = UpdateMediaRows(database(), [&](MSIHANDLE record) {
      if (MsiRecordGetInteger(record, 1) != plan.cabinetNumber) return false;
      found = true;
      MsiRecordSetInteger(record, 2, lastSequence);
      return true;
    });
    if (!updated || !found)
      ReportFailure(paths_.packagePath + ": the Media row of disk " + std::to_string(plan.cabinetNumber) +
                    " cannot be given its LastSequence");
  } else {
    WriteMediaRow(plan.cabinetNumber, lastSequence);
  }
  ++plan.cabinetNumber;
  if (plan.openCabinetHasMediaRow) WriteMediaRow(plan.cabinetNumber, plan.openCabinetLastSequence);
  const std::string name = CabinetNameInSet(AfterLastSeparator(paths_.cabinetPath), plan.cabinetNumber);
  AppendDirectiveCommand(".Set CabinetName" + std::to_string(plan.cabinetNumber) + "=" + name);
  AppendDirectiveCommand(".New Cabinet");
  plan.roomTaken = kCabinetHeaderBytes;
  plan.files = 0;
}

void CPackageBuilder::WriteMediaRow(int diskId, int lastSequence) {
  const std::string name = CabinetNameInSet(AfterLastSeparator(paths_.cabinetPath), diskId);
  MsiHandle view = OpenTableView(database(), "Media");
  if (!view) return ReportFailure(paths_.packagePath + ": cannot open the Media table");
  if (!InsertMediaRow(view.get(), diskId, name, lastSequence))
    ReportFailure(paths_.packagePath + ": cannot write the Media row of disk " + std::to_string(diskId) + " (" + name +
                  ")");
}

bool InsertMediaRow(MSIHANDLE view, int diskId, const std::string& cabinetName, int lastSequence) {
  return InsertRow(view, 6, [&](MSIHANDLE record) {
    MsiRecordSetInteger(record, 1, diskId);
    MsiRecordSetInteger(record, 2, lastSequence);
    MsiRecordSetStringA(record, 4, Concatenate({"#", CabinetStreamName(cabinetName)}).c_str());
  });
}

std::string CabinetStreamName(const std::string& fileName) {
  std::string name;
  for (char c : StripSpaces(fileName)) name.push_back(IsIdentifierCharacter(c) ? c : '_');
  if (!name.empty() && !IsIdentifier(name)) name.insert(name.begin(), '_');
  return name;
}
