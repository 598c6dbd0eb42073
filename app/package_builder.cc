// Open and CommitAndClose: the two operations that bracket every pass.
#include "app/package_builder.h"

#include "app/message_box.h"
#include "app/paths.h"
#include "app/file_copy.h"
#include "installer/unstorable_text.h"

namespace {

// The start of a text for a message line, which must stay one line of
// reasonable length.
std::string Abbreviated(const std::string& text) {
  constexpr std::size_t kShown = 60;
  if (text.size() <= kShown + 3) return text;
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
  return text.substr(0, cut) + "...";
}

}  // namespace

CPackageBuilder::~CPackageBuilder() = default;

bool CPackageBuilder::Open(const std::string& documentPath, bool createPackage) {
  DerivedPaths paths = DerivePaths(documentPath);
  packagePath = paths.packagePath;
  directiveFilePath = paths.directiveFilePath;
  cabinetPath = paths.cabinetPath;
  documentFolder = paths.documentFolder;
  stagingFolder = SystemTemporaryFolder();

  // The template replaces whatever stood at the package path. A copy that
  // fails must stop the pass: building on top of an earlier package would
  // keep its rows, since the first row with a key wins.
  std::string templatePath = JoinPath(ExecutableFolder(), "Base.msi");
  std::string copyFailure;
  if (createPackage && !CopyFileReplacing(templatePath, packagePath, &copyFailure))
    copyFailure = templatePath + ": the template could not be copied to " + packagePath + ": " + copyFailure;

  std::string reason;
  document = XmlDocument::Load(documentPath, &reason);
  if (!document) {
    ShowMessage("An error has occurred loading XML document", reason);
    return false;
  }

  if (!copyFailure.empty()) {
    ShowMessage("An error has occurred opening MSI file", copyFailure);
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
  // A package missing some of its text, or not written at all, must not
  // pass as good with the build script that made it.
  if (std::string reason = UnstorableReason(database); !reason.empty()) {
    std::string text = UnstorableText(database);
    std::string element = DescribeElementHolding(document, text);
    ReportFailure(packagePath + ": " + (element.empty() ? "a text" : "the text of " + element) +
                  " was left out, since " + reason + ": \"" + Abbreviated(text) + "\"");
  }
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
