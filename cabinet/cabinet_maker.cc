// The cabinet maker: check every listed file, write the cabinet of them in
// the order of their lines beside its target (cabinet_writer.h), rename it
// into place.
#include "cabinet/cabinet_maker.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "base/file_descriptor.h"
#include "base/readable_file.h"
#include "cabinet/cabinet_writer.h"

namespace {

// The one time that every file in the cabinet carries, as the cabinet
// stores it (a DOS date and time, UTC).
void CabinetFileTime(CabinetWriteOptions* options) {
  constexpr long long kEarliest = 315532800;  // 1980-01-01 00:00:00 UTC
  constexpr long long kLatest = 4354819199;   // 2107-12-31 23:59:59 UTC
  long long seconds = kEarliest;
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
    char* end = nullptr;
    long long value = std::strtoll(epoch, &end, 10);
    if (*end == '\0') seconds = std::clamp(value, kEarliest, kLatest);
  }
  std::time_t time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  options->dosDate = static_cast<std::uint16_t>((utc.tm_year - 80) << 9 | (utc.tm_mon + 1) << 5 | utc.tm_mday);
  options->dosTime = static_cast<std::uint16_t>(utc.tm_hour << 11 | utc.tm_min << 5 | utc.tm_sec / 2);
}

// Creates a fresh file beside `target`, never through one that is there;
// answers its descriptor, or -1 with errno set.
int CreateBeside(const std::string& target, std::string* temporary) {
  for (int attempt = 0;; ++attempt) {
    *temporary = target + ".partial-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST || attempt == 100) return fd;
  }
}

// Removes what a failed run finds at its target when it is a cabinet, from
// an earlier run, that a later step must not take for this run's; a file
// that is none (the directive file may name any file) is someone's own.
void RemoveOldCabinet(const std::string& target) {
  unsigned long long size = 0;
  std::string reason;
  FileDescriptor file(OpenReadableFile(target, &size, &reason));
  if (file.get() < 0) return;
  char signature[4];
  if (read(file.get(), signature, sizeof signature) == sizeof signature && std::memcmp(signature, "MSCF", 4) == 0)
    unlink(target.c_str());
}

}  // namespace

bool MakeCabinet(const CabinetDirectives& directives, DirectiveError* error) {
  const std::string target = directives.CabinetPath();
  std::string temporary;
  auto fail = [&](int line, const std::string& reason) {
    *error = {line, reason};
    if (!temporary.empty()) unlink(temporary.c_str());
    RemoveOldCabinet(target);
    return false;
  };

  // 1. There are files, every one is there and readable. A cabinet of no
  // files is no package's cabinet: the build pass lists every file it
  // stages, so an empty list means something went wrong.
  if (directives.entries.empty()) return fail(0, "the directive file names no file to pack");
  std::vector<unsigned long long> sizes;
  for (const CabinetEntry& entry : directives.entries) {
    unsigned long long size = 0;
    std::string reason;
    if (!CheckReadableFile(entry.sourcePath, &size, &reason))
      return fail(entry.line, "cannot read " + Quote(entry.sourcePath) + ": " + reason);
    sizes.push_back(size);
  }

  // 2. Written beside the target, then renamed over it.
  CabinetWriteOptions options;
  options.compression = directives.compression;
  options.threads = directives.threads > 0 ? directives.threads : std::max(1u, std::thread::hardware_concurrency());
  CabinetFileTime(&options);
  FileDescriptor out(CreateBeside(target, &temporary));
  if (out.get() < 0) {
    std::string reason = std::strerror(errno);
    temporary.clear();
    return fail(0, "cannot write the cabinet " + Quote(target) + ": " + reason);
  }
  DirectiveError written;
  if (!WriteCabinet(directives.entries, sizes, options, out.get(), &written)) {
    if (written.line > 0) return fail(written.line, written.reason);
    return fail(0, "cannot write the cabinet " + Quote(target) + ": " + written.reason);
  }
  if (!out.Close()) return fail(0, "cannot write the cabinet " + Quote(target) + ": " + std::strerror(errno));
  if (std::rename(temporary.c_str(), target.c_str()) != 0)
    return fail(0, "cannot write the cabinet " + Quote(target) + ": " + std::strerror(errno));
  return true;
}

bool MakeCabinetFromDirectiveFile(const std::string& directiveFilePath, std::string* errorLine) {
  CabinetDirectives directives;
  DirectiveError error;
  bool made = ReadDirectiveFile(directiveFilePath, &directives, &error) && MakeCabinet(directives, &error);
  if (made) return true;
  // A directive file that could not be read may still name the cabinet of
  // an earlier run.
  if (std::string stale = directives.CabinetPath(); !stale.empty()) RemoveOldCabinet(stale);
  *errorLine = FormatDirectiveError(directiveFilePath, error);
  return false;
}
