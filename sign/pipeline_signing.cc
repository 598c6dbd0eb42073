// The pipeline's signing steps over the run's files.
#include "sign/pipeline_signing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "base/file_descriptor.h"
#include "base/paths.h"
#include "sign/portable_executable.h"
#include "sign/signature_rows.h"

// Signs the copies one by one and gathers their new sizes, then writes them to the package in one
// go. A failure on the way returns before any File row changes, though the copies signed until
// then stay signed.
Result<int> SignPayload(const Signer& signer, const std::vector<std::string>& stagedCopies,
                        const std::string& packagePath) {
  std::map<std::string, unsigned long long> sizes;
  for (const std::string& copy : stagedCopies) {
    const PortableExecutable image = ReadPortableExecutable(copy);
    if (!image.isImage || (image.signed_ && signer.options().payload != PayloadSigning::kAll)) continue;
    if (Status done = signer.SignInPlace(copy); !done) return Failure{done.error()};
    // The size is taken after signing, because SignInPlace has put another file at this path.
    struct stat status;
    if (stat(copy.c_str(), &status) != 0) return Failure{copy + ": " + std::strerror(errno)};
    // The staged name is the File row's key.
    sizes[AfterLastSeparator(copy)] = static_cast<unsigned long long>(status.st_size);
  }
  if (Status updated = UpdateFileSizes(packagePath, sizes); !updated) return Failure{updated.error()};
  return static_cast<int>(sizes.size());
}

// Signs the cabinets first, since the certificate is read back out of a finished signature. The
// rows change the package, so this must run before SignPackage.
Status SignCabinetsBeside(const Signer& signer, const std::string& packagePath) {
  Result<std::vector<CabinetBeside>> cabinets = CabinetsBeside(packagePath);
  if (!cabinets) return Failure{cabinets.error()};
  // Without cabinets the package is left untouched and gets no signature tables.
  if (cabinets->empty()) return {};
  for (const CabinetBeside& cabinet : *cabinets)
    if (Status done = signer.SignInPlace(cabinet.path); !done) return done;

  // One signer signed them all, so the first cabinet's certificate stands for every one.
  Result<std::string> certificate = signer.CertificateOf(cabinets->front().path);
  if (!certificate) return Failure{certificate.error()};
  const std::string certificatePath = JoinPath(signer.folder(), "certificate.der");
  // O_EXCL below refuses a file that exists, such as one left by an earlier call.
  unlink(certificatePath.c_str());
  FileDescriptor file(open(certificatePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  const bool written = file.get() >= 0 && write(file.get(), certificate->data(), certificate->size()) ==
                                              static_cast<ssize_t>(certificate->size());
  // The file is closed before its path is handed on to be read; a short write counts as a failure.
  if (!file.Close() || !written)
    return Failure{certificatePath + ": cannot write the certificate: " + std::strerror(errno)};
  return RecordCabinetSignatures(packagePath, *cabinets, certificatePath);
}

// Runs last, as any later change to the package would break the digest in its signature.
Status SignPackage(const Signer& signer, const std::string& packagePath) { return signer.SignInPlace(packagePath); }
