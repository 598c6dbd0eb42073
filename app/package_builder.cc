// Open and CommitAndClose: the two operations that bracket every pass.
#include "app/package_builder.h"

#include "app/message_box.h"
#include "app/paths.h"
#include "app/file_copy.h"

CPackageBuilder::~CPackageBuilder() = default;

bool CPackageBuilder::Open(const std::string& documentPath, bool createPackage) {
  DerivedPaths paths = DerivePaths(documentPath);
  packagePath = paths.packagePath;
  directiveFilePath = paths.directiveFilePath;
  cabinetPath = paths.cabinetPath;
  documentFolder = paths.documentFolder;
  stagingFolder = SystemTemporaryFolder();

  if (createPackage) {
    // The template replaces whatever stood at the package path; the copy's
    // outcome shows when the package is opened below.
    CopyFileReplacing(JoinPath(ExecutableFolder(), "Base.msi"), packagePath);
  }

  std::string reason;
  document = XmlDocument::Load(documentPath, &reason);
  if (!document) {
    ShowMessage("An error has occurred loading XML document", reason);
    return false;
  }

  if (MsiOpenDatabaseA(packagePath.c_str(), MSIDBOPEN_TRANSACT, &database) != ERROR_SUCCESS) {
    database = 0;
    ShowMessage("An error has occurred opening MSI file", packagePath);
    return false;
  }
  return true;
}

void CPackageBuilder::CommitAndClose() {
  if (database == 0) return;
  if (MsiDatabaseCommit(database) != ERROR_SUCCESS) ReportFailure(packagePath + ": the package could not be written");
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
