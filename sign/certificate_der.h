// The signer's certificate taken out of a signature (a PKCS#7 SignedData
// in DER): the certificate whose issuer and serial number the signer's
// information names, as the installer's MsiDigitalCertificate row holds it.
#pragma once

#include <string>

#include "base/result.h"

Result<std::string> SignerCertificateOfSignature(const std::string& der);
