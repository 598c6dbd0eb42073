// What the pipeline signs with: a certificate and key in files (PEM or
// DER), a PKCS#12 file, or a key on a PKCS#11 token, and what it signs.
#pragma once

#include <string>

enum class PayloadSigning {
  kNone,      // only the package and its cabinets
  kUnsigned,  // also every program and library of the product not yet signed
  kAll,       // also those already signed, signed anew
};

struct SigningOptions {
  std::string certificatePath;  // --sign-cert
  std::string keyPath;          // --sign-key
  std::string passwordPath;     // --sign-pass-file: the key's password, or the token's PIN
  std::string pkcs12Path;       // --sign-pkcs12
  std::string pkcs11Module;     // --sign-pkcs11-module
  std::string keyId;            // --sign-key-id: the key on the token (a pkcs11: URI or its id)
  std::string timestampUrl;     // --sign-timestamp
  PayloadSigning payload = PayloadSigning::kNone;

  bool requested() const {
    return !certificatePath.empty() || !keyPath.empty() || !pkcs12Path.empty() || !pkcs11Module.empty() ||
           !keyId.empty() || !passwordPath.empty() || !timestampUrl.empty() || payload != PayloadSigning::kNone;
  }
};
