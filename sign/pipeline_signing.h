// The pipeline's three signing steps, in the order it runs them: the
// product's programs and libraries once they are staged (before the
// cabinet maker packs them), the cabinets kept beside the package once the
// cabinet pass is done, and the package itself once it has passed the
// check.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "sign/signer.h"

// Signs each staged copy that is a PE image (by its bytes), unless it is
// signed already and the options do not ask for all; the File rows of the
// copies signed get their new sizes. Answers how many were signed.
Result<int> SignPayload(const Signer& signer, const std::vector<std::string>& stagedCopies,
                        const std::string& packagePath);

// Signs every cabinet beside the package and records them, with the
// signer's certificate, in the package's MsiDigitalSignature and
// MsiDigitalCertificate tables.
Status SignCabinetsBeside(const Signer& signer, const std::string& packagePath);

Status SignPackage(const Signer& signer, const std::string& packagePath);
