// The run's signer: the key's trial, the password's private copy, and the
// signing of one file in its place.
#include "sign/signer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "base/build_time.h"
#include "base/file_descriptor.h"
#include "base/paths.h"
#include "base/readable_file.h"
#include "base/text.h"
#include "sign/certificate_der.h"
#include "sign/osslsigncode.h"

namespace {

// A password longer than this is no password a key file was made with.
constexpr std::size_t kLongestPassword = 4096;

// Removes a flat folder of our own and what is in it.
void RemovePrivateFolder(const std::string& folder) {
  if (DIR* entries = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(entries)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        unlinkat(dirfd(entries), entry->d_name, 0);
    }
    closedir(entries);
  }
  rmdir(folder.c_str());
}

// A private folder beside `path` (so that its file renames over it), 0700.
Result<std::string> MakeFolderBeside(const std::string& path) {
  std::string pattern = path + ".signing-XXXXXX";
  if (!mkdtemp(pattern.data()))
    return Failure{path + ": cannot make a folder beside it to sign in: " + std::strerror(errno)};
  return pattern;
}

// What osslsigncode's words say went wrong with the key, in ours; its own
// lines are never passed on, so nothing of the key reaches the user's log.
std::string ReasonOfFailedTrial(const std::string& output, const SigningOptions& options) {
  auto says = [&](const char* words) { return output.find(words) != std::string::npos; };
  const std::string pin = options.pkcs11Module.empty() ? "password" : "PIN";
  if (says("PIN incorrect") || says("PIN_INCORRECT") || says("Wrong password") || says("wrong password") ||
      says("bad decrypt") || says("mac verify failure") || says("bad password read"))
    return options.passwordPath.empty() ? "the key needs a password: give it with --sign-pass-file"
                                        : "the " + pin + " in " + options.passwordPath + " is wrong";
  if (says("key values mismatch") || says("consistency of a private key"))
    return "the certificate " + options.certificatePath + " is not the key's";
  if (says("Unable to load module") || says("Unable to load PKCS#11 module"))
    return "the PKCS#11 module " + options.pkcs11Module + " cannot be loaded";
  if (says("object not found") || says("private key was not found")) return "the token holds no key " + options.keyId;
  if (says("Failed to read certificate") || says("Failed to read certificates"))
    return "the certificate " + options.certificatePath + " cannot be read as a certificate";
  if (says("Failed to read key") || says("Failed to decode") || says("Failed to load private key"))
    return "the key cannot be read as a key";
  // The trial asks the authority too, so that a run that cannot have its
  // timestamp stops before it builds.
  if (says("timestamping failed") || says("Timestamping failed"))
    return "the timestamp authority " + options.timestampUrl + " gave no timestamp";
  return "osslsigncode could not sign with the key";
}

// Refuses an option combination that names no key, or names two.
Status CheckKeyForm(const SigningOptions& options) {
  const bool files = !options.keyPath.empty();
  const bool pkcs12 = !options.pkcs12Path.empty();
  const bool token = !options.pkcs11Module.empty() || !options.keyId.empty();
  if (files + pkcs12 + token == 0)
    return Failure{
        "signing needs a key: --sign-cert with --sign-key, --sign-pkcs12, or --sign-pkcs11-module with "
        "--sign-key-id"};
  if (files + pkcs12 + token > 1)
    return Failure{"signing takes one key: --sign-key, --sign-pkcs12 or --sign-pkcs11-module, not two"};
  if (token && (options.pkcs11Module.empty() || options.keyId.empty()))
    return Failure{"a key on a token needs both --sign-pkcs11-module and --sign-key-id"};
  if ((files || token) && options.certificatePath.empty())
    return Failure{"--sign-key and --sign-key-id need the key's certificate: --sign-cert"};
  if (pkcs12 && !options.certificatePath.empty())
    return Failure{"--sign-pkcs12 holds its certificate: leave --sign-cert out"};
  return {};
}

Status CheckReadable(const char* what, const std::string& path) {
  if (path.empty()) return {};
  if (Result<unsigned long long> size = CheckReadableFile(path); !size)
    return Failure{Concatenate({"the ", what, " ", path, ": ", size.error()})};
  return {};
}

// The password file, a regular file or a pipe (a shell's <(...)), never a
// device or a folder.
Result<std::string> ReadPassword(const std::string& path) {
  const std::string label = "the password file " + path;
  FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  struct stat status;
  if (file.get() < 0 || fstat(file.get(), &status) != 0) return Failure{label + ": " + std::strerror(errno)};
  if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode)) return Failure{label + " is neither a file nor a pipe"};
  std::string password;
  char buffer[1024];
  for (;;) {
    const ssize_t got = ReadSome(file.get(), buffer, sizeof buffer);
    if (got < 0) return Failure{label + ": " + std::strerror(errno)};
    if (got == 0) break;
    password.append(buffer, static_cast<std::size_t>(got));
    if (password.size() > kLongestPassword)
      return Failure{label + " holds more than " + std::to_string(kLongestPassword) + " bytes"};
  }
  std::fill(std::begin(buffer), std::end(buffer), '\0');
  return password;
}

}  // namespace

Signer::Signer(SigningOptions options, std::string program, std::string folder)
    : options_(std::move(options)), program_(std::move(program)), folder_(std::move(folder)) {}

Signer::~Signer() { RemovePrivateFolder(folder_); }

Result<std::unique_ptr<Signer>> Signer::Prepare(const SigningOptions& options, const std::string& probe) {
  if (Status form = CheckKeyForm(options); !form) return Failure{form.error()};
  for (auto [what, path] : {std::pair{"certificate", &options.certificatePath},
                            {"key", &options.keyPath},
                            {"PKCS#12 file", &options.pkcs12Path}})
    if (Status readable = CheckReadable(what, *path); !readable) return Failure{readable.error()};
  Result<std::string> program = FindOsslsigncode();
  if (!program) return Failure{program.error()};

  std::string pattern = JoinPath(SystemTemporaryFolder(), "kalvenstoke-sign-XXXXXX");
  if (!mkdtemp(pattern.data())) return Failure{pattern + ": cannot make the signing folder: " + std::strerror(errno)};
  std::unique_ptr<Signer> signer(new Signer(options, *program, pattern));

  if (!options.passwordPath.empty()) {
    // Read once: the file may be a pipe (a shell's <(...)), and every
    // signing of the run needs it.
    Result<std::string> read = ReadPassword(options.passwordPath);
    if (!read) return Failure{read.error()};
    std::string password = std::move(*read);
    // A file written by `echo` ends in a line break that is no part of it.
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
    const std::string copy = JoinPath(signer->folder_, "password");
    FileDescriptor file(open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    bool written =
        file.get() >= 0 && write(file.get(), password.data(), password.size()) == static_cast<ssize_t>(password.size());
    std::fill(password.begin(), password.end(), '\0');
    if (!file.Close() || !written) return Failure{copy + ": cannot keep the password: " + std::strerror(errno)};
    signer->passwordCopy_ = copy;
  }

  // The trial: a copy of the package signed in the signer's folder.
  const std::string trial = JoinPath(signer->folder_, "trial.msi");
  std::vector<std::string> arguments = signer->SignArguments(probe, trial);
  Result<ToolRun> run = RunTool(signer->program_, arguments);
  unlink(trial.c_str());
  if (!run) return Failure{run.error()};
  if (run->status != 0) return Failure{ReasonOfFailedTrial(run->output, options)};
  return signer;
}

std::vector<std::string> Signer::SignArguments(const std::string& in, const std::string& out) const {
  std::vector<std::string> arguments{"sign"};
  if (!options_.pkcs12Path.empty()) {
    arguments.insert(arguments.end(), {"-pkcs12", options_.pkcs12Path});
  } else if (!options_.pkcs11Module.empty()) {
    arguments.insert(arguments.end(), {"-pkcs11module", options_.pkcs11Module, "-certs", options_.certificatePath,
                                       "-key", options_.keyId});
  } else {
    arguments.insert(arguments.end(), {"-certs", options_.certificatePath, "-key", options_.keyPath});
  }
  if (!passwordCopy_.empty()) arguments.insert(arguments.end(), {"-readpass", passwordCopy_});
  arguments.insert(arguments.end(), {"-h", "sha256"});
  // The signing time otherwise is the clock's; a timestamp is the
  // authority's own time, so it makes the bytes differ anyway.
  if (std::optional<std::int64_t> fixed = FixedBuildTime(); fixed && options_.timestampUrl.empty())
    arguments.insert(arguments.end(), {"-time", std::to_string(*fixed)});
  if (!options_.timestampUrl.empty()) arguments.insert(arguments.end(), {"-ts", options_.timestampUrl});
  arguments.insert(arguments.end(), {"-in", in, "-out", out});
  return arguments;
}

Status Signer::Sign(const std::string& in, const std::string& out) const {
  Result<ToolRun> run = RunTool(program_, SignArguments(in, out));
  if (!run) return Failure{run.error()};
  if (run->status != 0) {
    // The key passed its trial: what fails now is this file (or the
    // timestamp authority), which osslsigncode's last line tells.
    std::string said(Trim(run->output));
    if (const std::size_t last = said.rfind('\n'); last != std::string::npos) said = said.substr(last + 1);
    return Failure{in + ": osslsigncode could not sign it (exit status " + std::to_string(run->status) +
                   "): " + QuoteOnOneLine(said)};
  }
  return {};
}

Status Signer::SignInPlace(const std::string& path) const {
  Result<std::string> folder = MakeFolderBeside(path);
  if (!folder) return Failure{folder.error()};
  struct FolderOwner {
    std::string path;
    ~FolderOwner() { RemovePrivateFolder(path); }
  } owner{*folder};

  const std::string signedCopy = JoinPath(*folder, "signed");
  if (Status done = Sign(path, signedCopy); !done) return Failure{path + ": " + done.error()};
  struct stat status;
  if (stat(path.c_str(), &status) == 0) chmod(signedCopy.c_str(), status.st_mode & 07777);
  if (std::rename(signedCopy.c_str(), path.c_str()) != 0)
    return Failure{path + ": cannot put the signed file in its place: " + std::strerror(errno)};
  return {};
}

Result<std::string> Signer::CertificateOf(const std::string& signedPath) const {
  const std::string signature = JoinPath(folder_, "signature.p7");
  unlink(signature.c_str());
  Result<ToolRun> run = RunTool(program_, {"extract-signature", "-in", signedPath, "-out", signature});
  if (!run) return Failure{run.error()};
  Result<std::string> bytes = run->status == 0 ? ReadWholeFile(signature) : Failure{"no signature"};
  unlink(signature.c_str());
  if (!bytes) return Failure{signedPath + ": osslsigncode could not read its signature back"};
  return SignerCertificateOfSignature(*bytes);
}
