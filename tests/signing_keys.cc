/*
 * Builds a small public-key setup by running openssl and softhsm2-util in one folder, each step
 * reading files that earlier steps left there. The constructor makes the authority, the signer and
 * the stranger's key; MakeToken and MakeTimestampAuthority add to the same folder, the first from
 * signer-plain.key, the second from ca.pem and ca.key. The steps all go through Run, which stops
 * at the first failure and keeps its message in failure_, so callers can look once at the end.
 */
#include "tests/signing_keys.h"

#include <filesystem>

namespace scenario {

namespace fs = std::filesystem;

// Does nothing once failure_ is set, so a chain of calls needs no check between them and the first
// message is the one kept. The message names the program and its first argument, as in "openssl
// req: ...", followed by what the program wrote to its error output.
bool SigningKeys::Run(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  if (!failure_.empty()) return false;
  Result run = RunProgramIn(folder_, argv, environment);
  if (run.status != 0) failure_ = argv[0] + " " + (argv.size() > 1 ? argv[1] : "") + ": " + run.err;
  return run.status == 0;
}

// The commands name their files without a folder because Run starts them in folder_, which must
// therefore exist before the first one.
SigningKeys::SigningKeys(const std::string& folder) : folder_(folder + "/keys") {
  fs::create_directories(folder_);
  // The commands below pick a section by name with -extensions: "authority" may sign certificates,
  // "signer" may only sign code.
  WriteFile(*this / "extensions.cnf",
            "[req]\ndistinguished_name=name\n[name]\n"
            "[authority]\nbasicConstraints=critical,CA:true\nkeyUsage=critical,keyCertSign,cRLSign\n"
            "subjectKeyIdentifier=hash\n"
            "[signer]\nbasicConstraints=CA:false\nkeyUsage=critical,digitalSignature\n"
            "extendedKeyUsage=codeSigning\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n");
  const std::string password = std::string("pass:") + kPassword;
  // With -x509 the request becomes a self-signed certificate, and -nodes leaves ca.key
  // unencrypted, so that later steps can issue with it without a prompt.
  Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "30",
       "-subj", "/CN=Kalvenstoke Test Authority", "-config", "extensions.cnf", "-extensions", "authority"});
  // signer-plain.key is the source of the other key forms below and of the token's copy.
  Run({"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "signer-plain.key", "-out", "signer.csr",
       "-subj", kSubject, "-config", "extensions.cnf"});
  // The request carries no extensions of its own; the code-signing usage comes from -extfile at
  // this step.
  Run({"openssl", "x509", "-req", "-in", "signer.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial", "4242",
       "-out", "signer.pem", "-days", "30", "-extfile", "extensions.cnf", "-extensions", "signer"});
  Run({"openssl", "x509", "-in", "signer.pem", "-outform", "DER", "-out", "signer.der"});
  Run({"openssl", "pkcs8", "-topk8", "-in", "signer-plain.key", "-out", "signer.key", "-passout", password});
  Run({"openssl", "pkcs8", "-topk8", "-nocrypt", "-in", "signer-plain.key", "-outform", "DER", "-out",
       "signer-key.der"});
  Run({"openssl", "pkcs12", "-export", "-in", "signer.pem", "-inkey", "signer-plain.key", "-out", "signer.p12",
       "-passout", password});
  // Generated independently of the signer's key, so it cannot match signer.pem.
  Run({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", "stranger.key"});
  WriteFile(*this / "password", std::string(kPassword) + "\n");
}

// Gives the first of the two install paths that exists, or an empty string, which MakeToken takes
// to mean that SoftHSM is missing.
std::string SigningKeys::SoftHsmModule() {
  for (const char* path : {"/usr/lib/softhsm/libsofthsm2.so", "/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so"})
    if (fs::exists(path)) return path;
  return "";
}

// A missing SoftHSM sets `why` and leaves failure_ empty, so the other keys stay usable. A step
// that fails sets both, and so does an earlier failure, since Run then skips the steps here.
bool SigningKeys::MakeToken(std::string* why) {
  if (SoftHsmModule().empty() || RunProgram({"sh", "-c", "command -v softhsm2-util"}).status != 0) {
    *why = "SoftHSM (softhsm2) is not installed";
    return false;
  }
  // The token folder and the configuration naming it must be there before softhsm2-util runs;
  // tokenEnvironment() points the tool at that configuration.
  fs::create_directories(*this / "tokens");
  WriteFile(*this / "softhsm2.conf",
            "directories.tokendir = " + (*this / "tokens") + "\nobjectstore.backend = file\nlog.level = ERROR\n");
  WriteFile(*this / "token-pin", "2718\n");
  Run({"softhsm2-util", "--init-token", "--free", "--label", "kalvenstoke", "--pin", "2718", "--so-pin", "31415"},
      tokenEnvironment());
  Run({"openssl", "pkcs8", "-topk8", "-nocrypt", "-in", "signer-plain.key", "-out", "signer-p8.pem"});
  Run({"softhsm2-util", "--import", "signer-p8.pem", "--token", "kalvenstoke", "--label", "signer", "--id", "01",
       "--pin", "2718"},
      tokenEnvironment());
  // Only the token holds the key from here on.
  fs::remove(*this / "signer-p8.pem");
  *why = failure_;
  return failure_.empty();
}

// Needs the constructor's ca.pem and ca.key. The "certificate" section serves the issuing step
// here, while "authority" is for the later `openssl ts -reply`.
bool SigningKeys::MakeTimestampAuthority() {
  WriteFile(*this / "timestamp.cnf",
            "[req]\ndistinguished_name=name\n[name]\n"
            "[certificate]\nbasicConstraints=CA:false\nkeyUsage=critical,digitalSignature\n"
            "extendedKeyUsage=critical,timeStamping\n"
            "[authority]\nserial=" +
                (*this / "timestamp-serial") +
                "\ncrypto_device=builtin\nsigner_digest=sha256\n"
                "default_policy=1.2.3.4.1\ndigests=sha256,sha384,sha512,sha1\naccuracy=secs:1\n"
                "ess_cert_id_alg=sha256\n");
  // openssl ts takes the serial number of its next reply from this file and writes the following
  // one back.
  WriteFile(*this / "timestamp-serial", "01\n");
  Run({"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "tsa.key", "-out", "tsa.csr", "-subj",
       "/CN=Kalvenstoke Test Timestamps", "-config", "timestamp.cnf"});
  Run({"openssl", "x509", "-req", "-in", "tsa.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial", "77", "-out",
       "tsa.pem", "-days", "30", "-extfile", "timestamp.cnf", "-extensions", "certificate"});
  return failure_.empty();
}

std::vector<std::string> PemSigningOptions(const SigningKeys& keys) {
  return {"--sign-cert", keys / "signer.pem", "--sign-key", keys / "signer.key", "--sign-pass-file", keys / "password"};
}

}  // namespace scenario
