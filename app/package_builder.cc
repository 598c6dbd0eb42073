// Open and CommitAndClose: the two operations that bracket every pass.
#include "app/package_builder.h"

#include "app/message_box.h"
#include "app/paths.h"
#include "app/readable_file.h"
#include "app/stop_point.h"
#include "installer/commit_failure.h"
#include "installer/unstorable_text.h"

CPackageBuilder::~CPackageBuilder() = default;

bool CPackageBuilder::Open(const std::string& documentPath, bool createPackage) {
  DerivedPaths paths = DerivePaths(documentPath);
  packagePath = paths.packagePath;
  directiveFilePath = paths.directiveFilePath;
  cabinetPath = paths.cabinetPath;
  documentFolder = paths.documentFolder;
  stagingFolder = SystemTemporaryFolder();

  // The document comes first: a run that cannot read it touches no file. A
  // path that names no readable file (a typo, arguments that ran into it, a
  // FIFO that would never end, a device, a folder) is refused at once.
  std::string reason;
  unsigned long long size = 0;
  if (documentPath.empty()) {
    reason = "no document path was given";
  } else if (!CheckReadableFile(documentPath, &size, &reason)) {
    reason = documentPath + ": " + reason;
  }
  if (!reason.empty()) {
    ShowMessage("An error has occurred loading XML document: " + reason);
    return false;
  }
  document = XmlDocument::Load(documentPath, &reason);
  if (!document) {
    ShowMessage("An error has occurred loading XML document", reason);
    return false;
  }

  // The build pass reads the template and makes the package from it as a
  // new database at the package path, which its commit writes beside the
  // path and renames into place; the cabinet pass rewrites the package the
  // same way. Until then whatever stood at the path stays as it was.
  std::string source = createPackage ? JoinPath(ExecutableFolder(), "Base.msi") : packagePath;
  const char* persist = createPackage ? packagePath.c_str() : MSIDBOPEN_TRANSACT;
  if (MsiOpenDatabaseA(source.c_str(), persist, &database) != ERROR_SUCCESS) {
    database = 0;
    std::string detail = packagePath;
    if (!CheckReadableFile(source, &size, &reason))
      detail = createPackage ? source + ": the template cannot be read: " + reason : source + ": " + reason;
    ShowMessage("An error has occurred opening MSI file", detail);
    return false;
  }
  StopForTest("open");
  return true;
}

void CPackageBuilder::CommitAndClose() {
  if (database == 0) return;
  // A package missing some of its text must not pass as good with the
  // build script that made it.
  if (std::string text = UnstorableText(database); !text.empty())
    ReportFailure(packagePath + ": text that the package's code page (Windows-1252) cannot hold was left out: \"" +
                  text + "\"");
  // A pass that failed commits nothing: the package at its path stays as it
  // was, the previous one or none.
  if (!failed_ && MsiDatabaseCommit(database) != ERROR_SUCCESS)
    ReportFailure(packagePath + ": the package could not be written: " + CommitFailure(database));
  MsiCloseHandle(database);
  database = 0;
}

void CPackageBuilder::ReportFailure(const std::string& line) {
  ShowMessage(line);
  failed_ = true;
}

std::string CPackageBuilder::Text(const std::string& path) const {
  std::string text;
  GetNodeText(document, path, text);
  return text;
}

int CPackageBuilder::Count(const std::string& path) const {
  int count = 0;
  CountNodes(document, path, count);
  return count;
}
