// The cabinet pass: the package's cabinets go into its stream table, each
// under the name that its Media row gives it after the "#" (the cabinet
// file's name without blanks). The pass is given the first cabinet of the
// set; the others are the files of the names the build pass gave them
// (app2.cab, app3.cab, ...) in the same folder.
//
// Before that, each cabinet must be the package's own: a cabinet file (it
// starts with "MSCF"), named as its Media row names it, holding every file
// that the File table places on its disk. A package that took any other
// cabinet would build with success and install no file, so such a cabinet
// is refused and the package is left as it was.
//
// The installer opens a package of at most 2 GB. Cabinets that would make
// the package larger stay beside it: the Media rows then name the files
// (without "#"), and the package is shipped with them in its folder.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>

#include "base/cabinet_limits.h"
#include "base/cabinet_names.h"
#include "base/paths.h"
#include "base/result.h"
#include "base/text.h"
#include "builder/package_builder.h"
#include "cabinet/cabinet_rows.h"
#include "installer/installer_rules.h"
#include "installer/record_helpers.h"

namespace {

// One Media row that names a cabinet, with the cabinet file found for it.
struct Disk {
  int diskId = 0;
  int lastSequence = 0;
  std::string cabinet;  // the Cabinet column, without its "#"
  std::string file;     // the cabinet file
  unsigned long long bytes = 0;
  std::set<std::string> names;  // the files it holds
};

std::pair<int, int> MediaOrderOf(const Disk& disk) { return {disk.lastSequence, disk.diskId}; }

// The Media rows that name a cabinet, in the order of their files.
std::vector<Disk> CabinetDisks(MSIHANDLE database) {
  std::vector<Disk> disks;
  ScanTable(database, "Media", [&](MSIHANDLE record) {
    std::string cabinet = GetRecordString(record, 4);
    if (cabinet.starts_with("#")) cabinet.erase(0, 1);
    if (!cabinet.empty())
      disks.push_back({MsiRecordGetInteger(record, 1), MsiRecordGetInteger(record, 2), cabinet, {}, 0, {}});
    return false;
  });
  SortInMediaOrder(disks, MediaOrderOf);
  return disks;
}

// What the package would weigh with `cabinetBytes` more in its streams: the
// compound file adds a table entry of 4 bytes for every 512-byte sector.
unsigned long long PackageBytesWith(const std::string& packagePath, unsigned long long cabinetBytes) {
  struct stat status;
  unsigned long long bytes =
      stat(packagePath.c_str(), &status) == 0 ? static_cast<unsigned long long>(status.st_size) : 0;
  bytes += cabinetBytes;
  return bytes + bytes / 128 + (1ull << 20);
}

bool SameFolder(const std::string& a, const std::string& b) {
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// Writes each disk's cabinet name into its Media row: "#" and the stream
// name for one inside the package, the file's own name for one beside it.
bool NameCabinetsInMedia(MSIHANDLE database, const std::vector<Disk>& disks, bool embedded) {
  std::map<int, std::string> names;
  for (const Disk& disk : disks) names[disk.diskId] = embedded ? "#" + disk.cabinet : AfterLastSeparator(disk.file);
  return UpdateMediaRows(database, [&](MSIHANDLE record) {
    auto name = names.find(MsiRecordGetInteger(record, 1));
    if (name == names.end() || GetRecordString(record, 4) == name->second) return false;
    MsiRecordSetStringA(record, 4, name->second.c_str());
    return true;
  });
}

// The cabinet file of each disk: the given one for the first, the next of
// the set in its folder for each other, each read and named as its Media row
// names it. The installer finds a cabinet by that name; names of files
// compare without regard to case.
Status FindCabinetFiles(const std::string& cabinetPath, std::vector<Disk>& disks) {
  // A path without a folder names a cabinet in the working folder; one
  // right under the root ("/b.cab") a cabinet in the root.
  const std::string name = AfterLastSeparator(cabinetPath);
  const std::string folder = FolderOf(cabinetPath);
  for (std::size_t i = 0; i < disks.size(); ++i) {
    Disk& disk = disks[i];
    const std::string fileName = CabinetNameInSet(name, static_cast<int>(i + 1));
    disk.file = JoinPath(folder, fileName);
    Result<std::vector<std::string>> names = ReadCabinetFileNames(disk.file);
    if (!names) return Failure{disk.file + ": " + names.error()};
    if (!EqualsCaseBlind(disk.cabinet, CabinetStreamName(fileName)))
      return Failure{disk.file + ": the cabinet is named \"" + CabinetStreamName(fileName) +
                     "\", but the package's Media row names \"#" + disk.cabinet + "\""};
    disk.names.insert(names->begin(), names->end());
    struct stat status;
    if (stat(disk.file.c_str(), &status) == 0) disk.bytes = static_cast<unsigned long long>(status.st_size);
  }
  return {};
}

// Every file of the File table in the cabinet of its disk: the first disk
// whose LastSequence reaches the file's sequence number.
Status CheckCabinetsHoldTheirFiles(MSIHANDLE database, const std::string& cabinetPath, const std::vector<Disk>& disks) {
  std::map<std::string, std::size_t> missing;  // by cabinet file, the count
  std::map<std::string, std::string> firstMissing;
  std::map<std::string, std::size_t> onDisk;
  ScanTable(database, "File", [&](MSIHANDLE record) {
    const int sequence = MsiRecordGetInteger(record, 8);
    auto disk = DiskOfFile(disks, sequence, MediaOrderOf);
    if (disk == disks.end()) disk = disks.end() - 1;  // the package check names a file past every disk
    ++onDisk[disk->file];
    std::string key = GetRecordString(record, 1);
    if (!disk->names.contains(key) && missing[disk->file]++ == 0) firstMissing[disk->file] = key;
    return false;
  });
  for (const Disk& disk : disks) {
    if (missing[disk.file] == 0) continue;
    const std::string shown = disks.size() == 1 ? cabinetPath : disk.file;
    return Failure{shown + ": the cabinet does not hold the package's file " + firstMissing[disk.file] + " (" +
                   std::to_string(missing[disk.file]) + " of its " + std::to_string(onDisk[disk.file]) +
                   " files are missing)"};
  }
  return {};
}

// Whether the cabinets go inside the package (true) or stay beside it: they
// stay when the package would pass what the installer opens, or the smaller
// limit of KALVENSTOKE_MAX_PACKAGE_SIZE (to try cabinets beside the package
// without gigabytes of files), and must then lie in the package's folder.
Result<bool> CabinetsGoInside(const std::string& packagePath, const std::string& cabinetPath,
                              const std::vector<Disk>& disks) {
  unsigned long long cabinetBytes = 0;
  for (const Disk& disk : disks) cabinetBytes += disk.bytes;
  const Result<unsigned long long> packageLimit =
      ByteLimitFromEnvironment("KALVENSTOKE_MAX_PACKAGE_SIZE", kMaxPackageBytes);
  if (!packageLimit) return Failure{packageLimit.error()};
  if (PackageBytesWith(packagePath, cabinetBytes) <= *packageLimit) return true;
  const std::string folder = FolderOf(cabinetPath);
  const std::string packageFolder = FolderOf(packagePath);
  if (!SameFolder(folder.empty() ? "." : folder, packageFolder.empty() ? "." : packageFolder))
    return Failure{cabinetPath + ": the cabinets (" + std::to_string(cabinetBytes) +
                   " bytes) would make the package pass the " + std::to_string(*packageLimit) +
                   " bytes the installer opens; they must lie beside the package, in " +
                   (packageFolder.empty() ? "." : packageFolder)};
  return false;
}

}  // namespace

void CPackageBuilder::EmbedCabinet(const std::string& cabinetPath) {
  MsiHandle view = OpenTableView(database(), "_Streams");
  if (!view) return ReportFailure(paths().packagePath + ": the package's stream table cannot be opened");
  std::vector<Disk> disks = CabinetDisks(database());
  if (disks.empty())
    return ReportFailure(cabinetPath + ": the package has no Media row for a cabinet inside it (\"#name\")");
  if (Status found = FindCabinetFiles(cabinetPath, disks); !found) return ReportFailure(found.error());
  if (Status held = CheckCabinetsHoldTheirFiles(database(), cabinetPath, disks); !held)
    return ReportFailure(held.error());
  Result<bool> inside = CabinetsGoInside(paths().packagePath, cabinetPath, disks);
  if (!inside) return ReportFailure(inside.error());
  if (!NameCabinetsInMedia(database(), disks, *inside))
    return ReportFailure(paths().packagePath + ": the package's Media rows cannot be given their cabinets' names");
  if (*inside)
    for (const Disk& disk : disks)
      // A stream of that name already there (a second pass) stays.
      if (!InsertStreamRowFromFile(view.get(), disk.cabinet, disk.file) &&
          !FindByKey(database(), "select `Name` from `_Streams` where `Name` = ?", {disk.cabinet},
                     [](MSIHANDLE, MSIHANDLE) {}))
        return ReportFailure(paths().packagePath + ": cannot store the cabinet " + disk.file + " in the package");
}
