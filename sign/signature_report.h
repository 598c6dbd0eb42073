// The package check's word on signatures: whether the package is signed,
// by whom, and whether its bytes still match the signature; and likewise
// each cabinet beside it that the package records as signed. Read with
// `osslsigncode verify`, which never needs the network here (revocation
// lists are not fetched); without osslsigncode nothing is verified, and
// that is a warning.
#pragma once

#include <string>
#include <vector>

#include "check/package_check.h"

struct SignatureCheckOptions {
  bool requireSignature = false;  // an unsigned package is an error, not a warning
  std::string caFile;             // the roots to trust (PEM); else the system's
};

struct SignatureReport {
  std::vector<Finding> findings;
  // An unsigned package: a warning that --strict leaves a warning, since
  // most packages are built unsigned; an error with requireSignature.
  std::vector<Finding> unsignedPackage;
  // "signed by /CN=..., issued by /CN=...: valid", for a signature that holds.
  std::string summary;
};

SignatureReport CheckSignatures(const std::string& packagePath, const SignatureCheckOptions& options);

// How a verification went, from osslsigncode's words: for the tests of
// what it says and for CheckSignatures.
struct Verification {
  enum class Outcome { kUnsigned, kValid, kUntrusted, kBroken, kFailed };
  Outcome outcome = Outcome::kFailed;
  std::string subject;  // the signer's
  std::string issuer;
  std::string reason;  // for kUntrusted, kBroken and kFailed
};
Verification ReadVerification(int status, const std::string& output);
