// Throw-away keys for the signing scenarios, made with openssl in a test's
// own folder: a certificate authority, a code-signing certificate it
// issued with its key in every form the pipeline takes (PEM with a
// password, DER, PKCS#12, a SoftHSM token), and a key of no certificate.
#pragma once

#include <string>
#include <vector>

#include "tests/scenario.h"

namespace scenario {

class SigningKeys {
 public:
  // Makes the keys in folder/keys; on failure `failure()` says which step.
  explicit SigningKeys(const std::string& folder);

  const std::string& failure() const { return failure_; }
  std::string operator/(const std::string& name) const { return folder_ + "/" + name; }

  // The files (in the folder):
  //   ca.pem              the authority's certificate
  //   signer.pem / .der   the code-signing certificate
  //   signer.key          its key, PEM, encrypted with kPassword
  //   signer-key.der      its key, DER, unencrypted
  //   signer.p12          certificate and key, PKCS#12, kPassword
  //   password            kPassword, ending in a line break as echo writes it
  //   stranger.key        a key that no certificate holds
  static constexpr const char* kPassword = "tr0ub4dor-and-3";
  static constexpr const char* kSubject = "/CN=Kalvenstoke Test Publisher/O=Kalvenstoke Tests";

  // A SoftHSM token holding the key under kTokenKey, its PIN in token-pin;
  // false (and why) when SoftHSM is not installed. The environment that
  // points SoftHSM at the token is tokenEnvironment().
  bool MakeToken(std::string* why);
  std::vector<std::string> tokenEnvironment() const { return {"SOFTHSM2_CONF=" + folder_ + "/softhsm2.conf"}; }
  static constexpr const char* kTokenKey = "pkcs11:token=kalvenstoke;object=signer;type=private";
  static std::string SoftHsmModule();

  // A timestamp authority's key and certificate (tsa.key, tsa.pem, issued
  // by the same authority) and the openssl configuration of its replies
  // (timestamp.cnf, section "authority").
  bool MakeTimestampAuthority();

 private:
  bool Run(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});
  std::string folder_;
  std::string failure_;
};

// The options of kalvenstoke-pack that sign with each key form.
std::vector<std::string> PemSigningOptions(const SigningKeys& keys);

}  // namespace scenario
