// Open and CommitAndClose, the two operations that bracket every pass, and
// the document access of every step.
#include "builder/package_builder.h"

#include <unistd.h>

#include <cstdio>

#include "base/messages.h"
#include "base/paths.h"
#include "base/readable_file.h"
#include "base/stop_point.h"
#include "base/text.h"
#include "installer/commit_failure.h"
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

bool CPackageBuilder::Open(const std::string& documentPath, bool createPackage, const OpenChoices& choices) {
  DerivedPaths derived = DerivePaths(choices.packagePath.empty() ? documentPath : choices.packagePath);
  paths_.documentPath = documentPath;
  paths_.packagePath = derived.packagePath;
  paths_.directiveFilePath = derived.directiveFilePath;
  paths_.cabinetPath = derived.cabinetPath;
  paths_.documentFolder = derived.documentFolder;
  paths_.stagingFolder = SystemTemporaryFolder();

  // The document comes first: a run that cannot read it touches no file. A
  // path that names no readable file (a typo, arguments that ran into it, a
  // FIFO that would never end, a device, a folder) is refused at once.
  std::string reason;
  if (documentPath.empty()) {
    reason = "no document path was given";
  } else if (Result<unsigned long long> readable = CheckReadableFile(documentPath); !readable) {
    reason = documentPath + ": " + readable.error();
  }
  if (!reason.empty()) {
    ShowMessage("An error has occurred loading XML document: " + reason);
    return false;
  }
  // The build pass lists the cabinet, its folder and the staged copies in
  // the cabinet directive file, one line each: a path there that holds a
  // line break would add lines of the document's making, files that are
  // packed or deleted. Such a run is refused before it writes anything.
  if (createPackage) {
    for (const auto& [label, path] :
         {std::pair{"the document path", documentPath}, std::pair{"the package path", choices.packagePath},
          std::pair{"the temporary folder (TMPDIR)", paths_.stagingFolder}}) {
      if (Status listable = CheckListablePath(path); !listable) {
        ShowMessage(std::string(label) + " " + QuoteOnOneLine(path) + " " + listable.error() +
                    ", which a line of the cabinet directive file cannot hold");
        return false;
      }
    }
  }
  Result<DocumentRef> loaded = XmlDocument::Load(documentPath, choices.variables);
  if (!loaded) {
    ShowMessage("An error has occurred loading XML document", loaded.error());
    return false;
  }
  document_ = std::move(*loaded);

  // Every mistake of the document is named before the package is made or a
  // file staged.
  if (createPackage && !CheckDocumentBeforeBuild()) return false;

  // The build pass reads the template and makes the package from it as a
  // new database at the package path, which its commit writes beside the
  // path and renames into place; the cabinet pass rewrites the package the
  // same way. Until then whatever stood at the path stays as it was.
  const std::string& packagePath = paths_.packagePath;
  std::string source = createPackage ? JoinPath(ExecutableFolder(), "Base.msi") : packagePath;
  const char* persist = createPackage ? packagePath.c_str() : MSIDBOPEN_TRANSACT;
  Result<MsiHandle> opened = OpenDatabase(source, persist);
  if (!opened) {
    std::string detail = packagePath;
    if (!opened.error().empty()) detail += ": " + opened.error();
    if (Result<unsigned long long> readable = CheckReadableFile(source); !readable)
      detail = createPackage ? source + ": the template cannot be read: " + readable.error()
                             : source + ": " + readable.error();
    ShowMessage("An error has occurred opening MSI file", detail);
    return false;
  }
  database_ = std::move(*opened);
  StopForTest("open");
  return true;
}

void CPackageBuilder::CommitAndClose(const std::vector<std::string>& stagedCopies,
                                     const std::string& unstorableSource) {
  if (!database_) return;
  // A package missing some of its text must not pass as good with the
  // build script that made it.
  if (std::string reason = UnstorableReason(database()); !reason.empty()) {
    std::string text = UnstorableText(database());
    std::string element = DescribeElementHolding(document_, text);
    if (element.empty() && !unstorableSource.empty()) element = unstorableSource;
    ReportFailure(paths_.packagePath + ": " + (element.empty() ? "a text" : "the text of " + element) +
                  " was left out, since " + reason + ": \"" + Abbreviated(text) + "\"");
  }
  // A pass that failed commits nothing: the package at its path stays as it
  // was, the previous one or none.
  if (!failed_ && MsiDatabaseCommit(database()) != ERROR_SUCCESS)
    ReportFailure(paths_.packagePath + ": the package could not be written: " + CommitFailure(database()));
  database_.reset();
  // After the package: a directive file in place names the cabinet of a
  // package in place, and one whose pass failed never replaces the last.
  FinishDirectiveFile();
  // No cabinet is made of a failed pass's copies: they go, and only those
  // this pass created (the staging folder is shared with other runs).
  if (failed_)
    for (const std::string& copy : stagedCopies) unlink(copy.c_str());
}

void CPackageBuilder::ReportFailure(const std::string& line) {
  ShowMessage(line);
  failed_ = true;
}

void CPackageBuilder::ReportElementFailure(const std::string& elementPath, const std::string& value,
                                           const std::string& reason) {
  ReportFailure(ElementFailureLine(elementPath, value, reason));
}

std::string CPackageBuilder::ElementFailureLine(const std::string& elementPath, const std::string& value,
                                                const std::string& reason) const {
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
  return paths_.documentPath + ": " + elementPath + " " + Quote(shown) + ": " + reason;
}

// An absent element reads as the empty text, as the queries promise; the
// paths are the steps' own, so one the engine rejected would read as a list
// of no members.
std::string CPackageBuilder::Text(const std::string& path) const {
  Result<std::string> text = GetNodeText(document_, path);
  return text ? std::move(*text) : std::string();
}

int CPackageBuilder::Count(const std::string& path) const {
  Result<int> count = CountNodes(document_, path);
  return count ? *count : 0;
}

std::string CPackageBuilder::DescribeElement(const std::string& path) const {
  long line = GetNodeLine(document_, path);
  return line > 0 ? path + ", line " + std::to_string(line) : path;
}

void CPackageBuilder::ForEachElement(const std::string& listPath,
                                     const std::function<void(const std::string& elementPath)>& visit) const {
  int count = Count(listPath);
  for (int i = 1; i <= count; ++i) visit(listPath + "[" + std::to_string(i) + "]");
}
