// What signing changes in the package's tables: the File rows of programs
// whose signed copies grew, and the MsiDigitalCertificate and
// MsiDigitalSignature rows by which the installer checks each cabinet kept
// beside the package against the certificate that signed it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/result.h"

// Sets the FileSize of each File row named (by its key) to the size given.
Status UpdateFileSizes(const std::string& packagePath, const std::map<std::string, unsigned long long>& sizes);

// The cabinets beside the package, each with its Media row's DiskId.
struct CabinetBeside {
  std::string diskId;
  std::string path;
};
Result<std::vector<CabinetBeside>> CabinetsBeside(const std::string& packagePath);

// Records `certificate` (DER, stored as the file `certificatePath`) as the
// signer of each cabinet's Media row, making the two tables where the
// package lacks them.
Status RecordCabinetSignatures(const std::string& packagePath, const std::vector<CabinetBeside>& cabinets,
                               const std::string& certificatePath);

// The DiskIds of the Media rows that MsiDigitalSignature rows name.
std::vector<std::string> SignedMediaOf(const std::string& packagePath);
