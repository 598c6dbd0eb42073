// Open and CommitAndClose, the two operations that bracket every pass, and
// the document access of every step.
#include "builder/package_builder.h"

#include <cstdio>

#include "base/file_copy.h"
#include "base/messages.h"
#include "base/paths.h"
#include "base/text.h"
#include "installer/unstorable_text.h"

CPackageBuilder::~CPackageBuilder() = default;

bool CPackageBuilder::Open(const std::string& documentPath, bool createPackage) {
  DerivedPaths derived = DerivePaths(documentPath);
  paths_.documentPath = documentPath;
  paths_.packagePath = derived.packagePath;
  paths_.directiveFilePath = derived.directiveFilePath;
  paths_.cabinetPath = derived.cabinetPath;
  paths_.documentFolder = derived.documentFolder;
  paths_.stagingFolder = SystemTemporaryFolder();

  // The template replaces whatever stood at the package path. A copy that
  // fails must stop the pass: building on top of an earlier package would
  // keep its rows, since the first row with a key wins.
  std::string templatePath = JoinPath(ExecutableFolder(), "Base.msi");
  std::string copyFailure;
  if (createPackage && !CopyFileReplacing(templatePath, paths_.packagePath, &copyFailure))
    copyFailure = templatePath + ": the template could not be copied to " + paths_.packagePath + ": " + copyFailure;

  std::string reason;
  document_ = XmlDocument::Load(documentPath, &reason);
  if (!document_) {
    ShowMessage("An error has occurred loading XML document", reason);
    return false;
  }

  if (!copyFailure.empty()) {
    ShowMessage("An error has occurred opening MSI file", copyFailure);
    return false;
  }
  if (MsiOpenDatabaseA(paths_.packagePath.c_str(), MSIDBOPEN_TRANSACT, database_.out()) != ERROR_SUCCESS) {
    database_.reset();
    ShowMessage("An error has occurred opening MSI file", paths_.packagePath);
    return false;
  }
  return true;
}

void CPackageBuilder::CommitAndClose() {
  if (!database_) return;
  // A package missing some of its text, or not written at all, must not
  // pass as good with the build script that made it.
  if (std::string text = UnstorableText(database()); !text.empty())
    ReportFailure(paths_.packagePath +
                  ": text that the package's code page (Windows-1252) cannot hold was left out: \"" + text + "\"");
  if (MsiDatabaseCommit(database()) != ERROR_SUCCESS)
    ReportFailure(paths_.packagePath + ": the package could not be written");
  database_.reset();
}

void CPackageBuilder::ReportFailure(const std::string& line) {
  ShowMessage(line);
  failed_ = true;
}

void CPackageBuilder::ReportElementFailure(const std::string& elementPath, const std::string& value,
                                           const std::string& reason) {
  // A control character of the value is written as \xNN, so that the line
  // stays one line.
  std::string shown;
  for (char c : value) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      shown += c;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    shown += escaped;
  }
  ReportFailure(paths_.documentPath + ": " + elementPath + " " + Quote(shown) + ": " + reason);
}

std::string CPackageBuilder::Text(const std::string& path) const {
  std::string text;
  GetNodeText(document_, path, text);
  return text;
}

int CPackageBuilder::Count(const std::string& path) const {
  int count = 0;
  CountNodes(document_, path, count);
  return count;
}

void CPackageBuilder::ForEachElement(const std::string& listPath,
                                     const std::function<void(const std::string& elementPath)>& visit) const {
  int count = Count(listPath);
  for (int i = 1; i <= count; ++i) visit(listPath + "[" + std::to_string(i) + "]");
}
