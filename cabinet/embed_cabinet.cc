// The cabinet pass: the cabinet goes into the package's stream table, under
// the name that the Media row gives it after its "#" (the cabinet file's
// name without blanks).
//
// Before that, the cabinet must be the package's own: a cabinet file (it
// starts with "MSCF"), named as the Media row names it, holding a file for
// every File row. A package that took any other cabinet would build with
// success and install no file, so such a cabinet is refused and the
// package is left as it was.
#include <algorithm>
#include <set>

#include "base/paths.h"
#include "base/text.h"
#include "builder/package_builder.h"
#include "cabinet/cabinet_contents.h"
#include "installer/record_helpers.h"

namespace {

// The Cabinet column of the first Media row that names a cabinet inside
// the package ("#" and its stream name), or empty.
std::string EmbeddedCabinetOfMedia(MSIHANDLE database) {
  std::string cabinet;
  ScanTable(database, "Media", [&](MSIHANDLE record) {
    cabinet = GetRecordString(record, 4);
    if (cabinet.starts_with("#")) return true;
    cabinet.clear();
    return false;
  });
  return cabinet;
}

// The File keys that are not among the cabinet's file names, in the File
// table's order; the File key is the name of its file in the cabinet.
std::vector<std::string> FileKeysMissingFrom(MSIHANDLE database, const std::vector<std::string>& cabinetFiles,
                                             std::size_t* fileCount) {
  const std::set<std::string> present(cabinetFiles.begin(), cabinetFiles.end());
  std::vector<std::string> missing;
  *fileCount = 0;
  ScanTable(database, "File", [&](MSIHANDLE record) {
    ++*fileCount;
    std::string key = GetRecordString(record, 1);
    if (!present.contains(key)) missing.push_back(key);
    return false;
  });
  return missing;
}

}  // namespace

void CPackageBuilder::EmbedCabinet(const std::string& cabinetPath) {
  MsiHandle view = OpenTableView(database(), "_Streams");
  if (!view) return ReportFailure(paths().packagePath + ": the package's stream table cannot be opened");
  // A path without a folder names a cabinet in the working folder; one
  // right under the root ("/b.cab") a cabinet in the root.
  std::string name = AfterLastSeparator(cabinetPath);
  std::string cabinetFile = JoinPath(FolderOf(cabinetPath), name);

  std::vector<std::string> cabinetFiles;
  std::string reason;
  if (!ReadCabinetFileNames(cabinetFile, &cabinetFiles, &reason)) return ReportFailure(cabinetPath + ": " + reason);

  // The installer finds the cabinet by the Media row's name. Names of files
  // compare without regard to case, so the stream takes the Media row's
  // spelling of the name.
  std::string streamName = StripSpaces(name);
  std::string mediaCabinet = EmbeddedCabinetOfMedia(database());
  if (mediaCabinet.empty())
    return ReportFailure(cabinetPath + ": the package has no Media row for a cabinet inside it (\"#name\")");
  if (!EqualsCaseBlind(mediaCabinet.substr(1), streamName))
    return ReportFailure(cabinetPath + ": the cabinet is named \"" + streamName +
                         "\", but the package's Media row names \"" + mediaCabinet + "\"");
  streamName = mediaCabinet.substr(1);

  std::size_t fileCount = 0;
  std::vector<std::string> missing = FileKeysMissingFrom(database(), cabinetFiles, &fileCount);
  if (!missing.empty())
    return ReportFailure(cabinetPath + ": the cabinet does not hold the package's file " + missing.front() + " (" +
                         std::to_string(missing.size()) + " of its " + std::to_string(fileCount) +
                         " files are missing)");

  InsertStreamRowFromFile(view.get(), streamName, cabinetFile);
}
