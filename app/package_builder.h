// CPackageBuilder: the one object of a run. It owns the open package, the
// loaded description document and the paths derived from the document path,
// and carries the little state that the steps of a pass hand to each other.
// Every step is one of its operations; each is defined in the room of its
// subsystem (content/, registry/, cabinet/, ui/, installer/).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "document/xml_document.h"
#include "installer/msi_api.h"

class CPackageBuilder {
 public:
  CPackageBuilder() = default;
  CPackageBuilder(const CPackageBuilder&) = delete;
  CPackageBuilder& operator=(const CPackageBuilder&) = delete;
  ~CPackageBuilder();

  // --- app/: the bracket of every pass ---------------------------------
  // Derives the paths, copies the template in the build pass, loads the
  // document and opens the package transacted. Shows its message and answers
  // false on failure.
  bool Open(const std::string& documentPath, bool createPackage);
  void CommitAndClose();

  // Whether a step met a failure the user must act on (an unreadable source
  // file, say); the pass still completes, but the run exits with status 1.
  bool failed() const { return failed_; }
  void ReportFailure(const std::string& line);

  // --- installer/: properties and summary information -------------------
  void SetPropertyFromDocument(const std::string& name, const std::string& path);
  void SetProperty(const std::string& name, const std::string& value);
  void InsertPropertyRow(MSIHANDLE view, const std::string& name, const std::string& value);
  void SetSummaryProperty(int id, const std::string& path);

  // --- cabinet/: the cabinet pass ---------------------------------------
  // Stores the cabinet file in the package's stream table, named after the
  // file without blanks. A stream of that name already there stays.
  void EmbedCabinet(const std::string& cabinetPath);

  // --- document/ access for every step ---------------------------------
  std::string Text(const std::string& path) const;
  int Count(const std::string& path) const;

  // --- fields ------------------------------------------------------------
  MSIHANDLE database = 0;
  std::string stagingFolder;
  std::string documentFolder;
  std::string packagePath;
  std::string directiveFilePath;
  std::string cabinetPath;
  std::vector<std::string> sourceFolderStack;
  DocumentRef document;
  int layoutX = 0;
  int layoutY = 0;
  int layoutWidth = 0;
  std::string topInstallDirectoryPath;
  std::map<std::string, std::string> fileKeyTable;

  // Run-wide counters: each starts at 1 and only counts up.
  int stagedNameCounter = 1;
  int fileSequenceCounter = 1;
  int featureDisplayCounter = 1;

 private:
  bool failed_ = false;
};
