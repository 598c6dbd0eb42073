// The package's rows that signing writes, through the installer's tables.
#include "sign/signature_rows.h"

#include "base/paths.h"
#include "installer/msi_api.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"

namespace {

// The one certificate a run signs with.
constexpr const char* kCertificateKey = "Signer";

// Opens the package in transaction mode: changes wait for Commit, and closing the database without
// it drops them. The callers rely on this to leave the package as it was when a step fails.
Result<MsiHandle> OpenForWriting(const std::string& packagePath) {
  MsiHandle database;
  if (MsiOpenDatabaseA(packagePath.c_str(), MSIDBOPEN_TRANSACT, database.out()) != ERROR_SUCCESS)
    return Failure{packagePath + ": cannot open the package to record its signing"};
  return database;
}

// Runs one statement that returns no rows. The fields of `parameters` fill the question marks in
// order; 0 is for a statement that has none.
Status Execute(MSIHANDLE database, const std::string& sql, MSIHANDLE parameters = 0) {
  MsiHandle view;
  if (MsiDatabaseOpenViewA(database, sql.c_str(), view.out()) != ERROR_SUCCESS ||
      MsiViewExecute(view.get(), parameters) != ERROR_SUCCESS)
    return Failure{"the statement " + sql + " failed"};
  return {};
}

// Opening the view is enough, as a query on a missing table is refused there. Nothing is executed
// or fetched, so a table without rows counts as present.
bool HasTable(MSIHANDLE database, const std::string& table) {
  MsiHandle view;
  return MsiDatabaseOpenViewA(database, ("SELECT * FROM `" + table + "`").c_str(), view.out()) == ERROR_SUCCESS;
}

Status Commit(MSIHANDLE database, const std::string& packagePath) {
  if (MsiDatabaseCommit(database) != ERROR_SUCCESS) return Failure{packagePath + ": cannot write the package"};
  return {};
}

}  // namespace

Status UpdateFileSizes(const std::string& packagePath, const std::map<std::string, unsigned long long>& sizes) {
  // With nothing signed the package is not even opened, and so not written anew.
  if (sizes.empty()) return {};
  Result<MsiHandle> database = OpenForWriting(packagePath);
  if (!database) return Failure{database.error()};
  for (const auto& [key, size] : sizes) {
    // Field 1 is the first question mark, the size, and field 2 the second, the key. Passing the
    // key this way spares quoting it in the statement.
    MsiHandle parameters(MsiCreateRecord(2));
    MsiRecordSetInteger(parameters.get(), 1, static_cast<int>(size));
    MsiRecordSetStringA(parameters.get(), 2, key.c_str());
    if (Status done = Execute(database->get(), "UPDATE `File` SET `FileSize` = ? WHERE `File` = ?", parameters.get());
        !done)
      return Failure{packagePath + ": " + done.error()};
  }
  // One commit covers all the rows: either every size is written or none is.
  return Commit(database->get(), packagePath);
}

// Lists the Media rows whose cabinet is a file of its own. It only reads, so there is nothing to
// commit.
Result<std::vector<CabinetBeside>> CabinetsBeside(const std::string& packagePath) {
  MsiHandle database;
  if (MsiOpenDatabaseA(packagePath.c_str(), MSIDBOPEN_READONLY, database.out()) != ERROR_SUCCESS)
    return Failure{packagePath + ": cannot open the package"};
  std::vector<CabinetBeside> cabinets;
  ScanTable(database.get(), "Media", [&](MSIHANDLE record) {
    const std::string cabinet = GetRecordString(record, 4);
    // Field 4 is the Cabinet column. A leading # marks a cabinet stored inside the package, and an
    // empty name a medium without one; neither has a file to sign.
    if (!cabinet.empty() && cabinet[0] != '#')
      cabinets.push_back({GetRecordString(record, 1), JoinPath(FolderOf(packagePath), cabinet)});
    return false;
  });
  return cabinets;
}

// Makes the missing tables, adds the one certificate row, then a signature row for each cabinet
// that points to it, all in a single transaction.
Status RecordCabinetSignatures(const std::string& packagePath, const std::vector<CabinetBeside>& cabinets,
                               const std::string& certificatePath) {
  if (cabinets.empty()) return {};
  Result<MsiHandle> database = OpenForWriting(packagePath);
  if (!database) return Failure{database.error()};
  const MSIHANDLE db = database->get();
  if (!HasTable(db, "MsiDigitalCertificate")) {
    if (Status made = Execute(db,
                              "CREATE TABLE `MsiDigitalCertificate` (`DigitalCertificate` CHAR(72) NOT NULL, "
                              "`CertData` OBJECT NOT NULL PRIMARY KEY `DigitalCertificate`)");
        !made)
      return Failure{packagePath + ": " + made.error()};
  }
  if (!HasTable(db, "MsiDigitalSignature")) {
    // The table and the object together are the primary key, so a Media row has one signature row
    // at most.
    if (Status made = Execute(db,
                              "CREATE TABLE `MsiDigitalSignature` (`Table` CHAR(32) NOT NULL, `SignObject` CHAR(72) "
                              "NOT NULL, `DigitalCertificate_` CHAR(72) NOT NULL, `Hash` OBJECT PRIMARY KEY `Table`, "
                              "`SignObject`)");
        !made)
      return Failure{packagePath + ": " + made.error()};
  }
  MsiHandle certificates = OpenTableView(db, "MsiDigitalCertificate");
  // The certificate goes in as a stream read from the file, which must therefore still exist here.
  bool written = certificates && MsiViewExecute(certificates.get(), 0) == ERROR_SUCCESS &&
                 InsertRow(certificates.get(), 2, [&](MSIHANDLE record) {
                   MsiRecordSetStringA(record, 1, kCertificateKey);
                   MsiRecordSetStreamA(record, 2, certificatePath.c_str());
                 });
  MsiHandle signatures = OpenTableView(db, "MsiDigitalSignature");
  // The flag carries on from step to step: after the first failure no later insert is tried.
  written = written && signatures && MsiViewExecute(signatures.get(), 0) == ERROR_SUCCESS;
  for (const CabinetBeside& cabinet : cabinets) {
    // No hash: the installer then checks the cabinet's own signature
    // against the certificate.
    written = written && InsertRow(signatures.get(), 4, [&](MSIHANDLE record) {
                // The cabinet of disk 1 gets the row "Media", "1", "Signer", with the fourth field
                // left null.
                MsiRecordSetStringA(record, 1, "Media");
                MsiRecordSetStringA(record, 2, cabinet.diskId.c_str());
                MsiRecordSetStringA(record, 3, kCertificateKey);
              });
  }
  // Returning before the commit also drops the tables made above.
  if (!written) return Failure{packagePath + ": cannot record the cabinets' signatures"};
  // Both views are released first, so that none is open on the tables when the database is
  // committed.
  certificates.reset();
  signatures.reset();
  return Commit(db, packagePath);
}

// The list is empty both for a package that cannot be opened and for one without the table;
// CheckSignatures then verifies no cabinet.
std::vector<std::string> SignedMediaOf(const std::string& packagePath) {
  MsiHandle database;
  std::vector<std::string> diskIds;
  if (MsiOpenDatabaseA(packagePath.c_str(), MSIDBOPEN_READONLY, database.out()) != ERROR_SUCCESS) return diskIds;
  if (!HasTable(database.get(), "MsiDigitalSignature")) return diskIds;
  ScanTable(database.get(), "MsiDigitalSignature", [&](MSIHANDLE record) {
    // The table's first column says which table a row is about, and only those about Media stand
    // for cabinets.
    if (GetRecordString(record, 1) == "Media") diskIds.push_back(GetRecordString(record, 2));
    return false;
  });
  return diskIds;
}
