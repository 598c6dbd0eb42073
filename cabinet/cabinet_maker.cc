// The cabinet maker: check every listed file, write the cabinet of them in
// the order of their lines beside its target (cabinet_writer.h), rename it
// into place.
#include "cabinet/cabinet_maker.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <thread>
#include <vector>

#include "base/build_time.h"
#include "base/file_beside.h"
#include "base/file_descriptor.h"
#include "base/readable_file.h"
#include "base/stop_point.h"
#include "cabinet/cabinet_writer.h"

namespace {

// The one time that every file in the cabinet carries, as the cabinet
// stores it (a DOS date and time, UTC).
void CabinetFileTime(CabinetWriteOptions* options) {
  constexpr long long kEarliest = 315532800;  // 1980-01-01 00:00:00 UTC
  constexpr long long kLatest = 4354819199;   // 2107-12-31 23:59:59 UTC
  const long long seconds = std::clamp<long long>(FixedBuildTime().value_or(kEarliest), kEarliest, kLatest);
  std::time_t time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  options->dosDate = static_cast<std::uint16_t>((utc.tm_year - 80) << 9 | (utc.tm_mon + 1) << 5 | utc.tm_mday);
  options->dosTime = static_cast<std::uint16_t>(utc.tm_hour << 11 | utc.tm_min << 5 | utc.tm_sec / 2);
}

// Removes what a failed run finds at its target when it is a cabinet, from
// an earlier run, that a later step must not take for this run's; a file
// that is none (the directive file may name any file) is someone's own.
void RemoveOldCabinet(const std::string& target) {
  Result<ReadableFile> file = OpenReadableFile(target);
  if (!file) return;
  char signature[4];
  if (read(file->file.get(), signature, sizeof signature) == sizeof signature && std::memcmp(signature, "MSCF", 4) == 0)
    unlink(target.c_str());
}

// One cabinet of the set, written beside its target.
struct CabinetOutput {
  std::string target;
  std::string temporary;
  std::vector<CabinetEntry> entries;
  std::vector<CabinetSource> sources;
};

// How many sources stay open from their check to their packing: as many as
// the process may open, with room for the cabinets, the standard streams
// and the libraries. The soft limit is raised to the hard one first, since
// a product of thousands of files is the common case.
std::size_t SourcesToHold() {
  constexpr rlim_t kReserved = 256;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return std::numeric_limits<std::size_t>::max();
  return limit.rlim_cur > kReserved ? static_cast<std::size_t>(limit.rlim_cur - kReserved) : 0;
}

}  // namespace

bool MakeCabinet(const CabinetDirectives& directives, DirectiveError* error) {
  std::vector<CabinetOutput> cabinets(directives.cabinetCount);
  for (std::size_t i = 0; i < cabinets.size(); ++i) cabinets[i].target = directives.CabinetPath(i);
  auto fail = [&](int line, const std::string& reason) {
    *error = {line, reason};
    for (const CabinetOutput& cabinet : cabinets) {
      if (!cabinet.temporary.empty()) unlink(cabinet.temporary.c_str());
      RemoveOldCabinet(cabinet.target);
    }
    return false;
  };

  // 1. There are files, every one is there and readable. A cabinet of no
  // files is no package's cabinet: the build pass lists every file it
  // stages, so an empty list means something went wrong. Each is opened
  // once here, and its bytes are read from that descriptor.
  if (directives.entries.empty()) return fail(0, "the directive file names no file to pack");
  std::size_t holdable = SourcesToHold();
  for (const CabinetEntry& entry : directives.entries) {
    DirectiveError unreadable;
    CabinetSource source = OpenCabinetSource(entry, &unreadable);
    if (source.file.get() < 0) return fail(unreadable.line, unreadable.reason);
    if (holdable > 0)
      --holdable;
    else
      source.file.reset();
    cabinets[entry.cabinet].entries.push_back(entry);
    cabinets[entry.cabinet].sources.push_back(std::move(source));
  }
  StopForTest("checked");

  // 2. Each written beside its target; once all are complete, each renamed
  // over its target, so that a failed run leaves none of the set.
  CabinetWriteOptions options;
  options.compression = directives.compression;
  options.lzxWindowBits = directives.lzxWindowBits;
  options.threads = directives.threads > 0 ? directives.threads : std::max(1u, std::thread::hardware_concurrency());
  CabinetFileTime(&options);
  for (CabinetOutput& cabinet : cabinets) {
    Result<FileBeside> out = CreateFileBeside(cabinet.target);
    if (!out) return fail(0, "cannot write the cabinet " + Quote(cabinet.target) + ": " + out.error());
    cabinet.temporary = out->path;
    DirectiveError written;
    if (!WriteCabinet(cabinet.entries, cabinet.sources, options, out->file.get(), &written)) {
      if (written.line > 0) return fail(written.line, written.reason);
      return fail(0, "cannot write the cabinet " + Quote(cabinet.target) + ": " + written.reason);
    }
    if (Status flushed = FlushAndClose(out->file); !flushed)
      return fail(0, "cannot write the cabinet " + Quote(cabinet.target) + ": " + flushed.error());
    cabinet.sources.clear();  // packed: their descriptors go back
  }
  for (CabinetOutput& cabinet : cabinets) {
    if (Status moved = RenameIntoPlace(cabinet.temporary, cabinet.target); !moved)
      return fail(0, "cannot write the cabinet " + Quote(cabinet.target) + ": " + moved.error());
    cabinet.temporary.clear();
  }
  return true;
}

Status MakeCabinetFromDirectiveFile(const std::string& directiveFilePath) {
  CabinetDirectives directives;
  DirectiveError error;
  bool made = ReadDirectiveFile(directiveFilePath, &directives, &error) && MakeCabinet(directives, &error);
  if (made) return {};
  // A directive file that could not be read may still name the cabinet of
  // an earlier run.
  for (std::size_t i = 0; i < std::max(directives.cabinetCount, directives.cabinetNames.size()); ++i)
    if (std::string stale = directives.CabinetPath(i); !stale.empty()) RemoveOldCabinet(stale);
  return Failure{FormatDirectiveError(directiveFilePath, error)};
}
