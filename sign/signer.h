// The signer of a run: the key checked once, before anything is built, by
// signing a throw-away copy of the template database with it, then every
// file the run signs signed the same way (SHA-256; with SOURCE_DATE_EPOCH
// that signing time, so the same inputs and key give the same bytes).
//
// The password is read once and kept, for osslsigncode's -readpass, in a
// file of mode 0600 in a folder of the signer's own (mode 0700), removed
// with it: it never stands in an argument list, which every user can read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "sign/signing_options.h"

class Signer {
 public:
  // Checks the options and the key: refuses a missing osslsigncode, a file
  // that cannot be read, a wrong password, a certificate that is not the
  // key's, a token without the key; `probe` is a package to sign for the
  // trial (left as it is).
  static Result<std::unique_ptr<Signer>> Prepare(const SigningOptions& options, const std::string& probe);
  ~Signer();
  Signer(const Signer&) = delete;
  Signer& operator=(const Signer&) = delete;

  // Signs the file at `path` (a package, a cabinet or a PE image) and puts
  // the signed file in its place, with the mode it had; the signed copy is
  // made in a private folder beside it. A signature it had is replaced.
  Status SignInPlace(const std::string& path) const;

  // The signer's certificate as DER, read back from a file it signed.
  Result<std::string> CertificateOf(const std::string& signedPath) const;

  const SigningOptions& options() const { return options_; }
  // The signer's private folder, for files of the run's own.
  const std::string& folder() const { return folder_; }

 private:
  Signer(SigningOptions options, std::string program, std::string folder);
  std::vector<std::string> SignArguments(const std::string& in, const std::string& out) const;
  Status Sign(const std::string& in, const std::string& out) const;

  SigningOptions options_;
  std::string program_;
  std::string folder_;        // private, removed with the signer
  std::string passwordCopy_;  // in folder_, empty without a password
};
