// The cabinet maker over libgcab: check every listed file, lay them out in
// one folder in the order of their lines, write the cabinet beside its
// target, rename it into place.
#include "cabinet/cabinet_maker.h"

#include <libgcab.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/file_descriptor.h"
#include "base/readable_file.h"
#include "installer/glib_owner.h"

namespace {

using DateTime = GOwned<GDateTime, g_date_time_unref>;

// The one time that every file in the cabinet carries.
DateTime CabinetFileTime() {
  constexpr gint64 kEarliest = 315532800;  // 1980-01-01 00:00:00 UTC
  constexpr gint64 kLatest = 4354819199;   // 2107-12-31 23:59:59 UTC
  gint64 seconds = kEarliest;
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
    char* end = nullptr;
    long long value = std::strtoll(epoch, &end, 10);
    if (*end == '\0') seconds = std::clamp<gint64>(value, kEarliest, kLatest);
  }
  return DateTime(g_date_time_new_from_unix_utc(seconds));
}

// Creates a fresh file beside `target`, never through one that is there.
GRef<GFileOutputStream> CreateBeside(const std::string& target, std::string* temporary, GErrorHolder* error) {
  for (int attempt = 0;; ++attempt) {
    *temporary = target + ".partial-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    GRef<GFile> file(g_file_new_for_path(temporary->c_str()));
    GRef<GFileOutputStream> out(g_file_create(file.get(), G_FILE_CREATE_NONE, nullptr, error->out()));
    if (out || !error->Matches(G_IO_ERROR, G_IO_ERROR_EXISTS) || attempt == 100) return out;
  }
}

// Removes what a failed run finds at its target when it is a cabinet, from
// an earlier run, that a later step must not take for this run's; a file
// that is none (the directive file may name any file) is someone's own.
void RemoveOldCabinet(const std::string& target) {
  unsigned long long size = 0;
  std::string reason;
  FileDescriptor file = OpenReadableFile(target, &size, &reason);
  if (file.get() < 0) return;
  char signature[4];
  if (read(file.get(), signature, sizeof signature) == sizeof signature && std::memcmp(signature, "MSCF", 4) == 0)
    unlink(target.c_str());
}

// Counts the files whose reading has begun.
gboolean OnFileStarted(GCabFile*, gpointer startedFiles) {
  ++*static_cast<std::size_t*>(startedFiles);
  return TRUE;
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

  // 1. There are files, every one is there and readable, and all of them
  // fit. A cabinet of no files is no package's cabinet: the build pass
  // lists every file it stages, so an empty list means something went wrong.
  if (directives.entries.empty()) return fail(0, "the directive file names no file to pack");
  unsigned long long totalBytes = 0;
  for (const CabinetEntry& entry : directives.entries) {
    unsigned long long size = 0;
    std::string reason;
    if (!CheckReadableFile(entry.sourcePath, &size, &reason))
      return fail(entry.line, "cannot read " + Quote(entry.sourcePath) + ": " + reason);
    totalBytes += size;
    if (totalBytes > kMaxCabinetBytes)
      return fail(entry.line, "the files up to " + Quote(entry.sourcePath) + " hold more than " +
                                  std::to_string(kMaxCabinetBytes) + " bytes, all that one cabinet can hold");
  }

  // 2. One folder holds them all, in the order of their lines.
  GRef<GCabFolder> folder(gcab_folder_new(
      directives.compression == CabinetCompression::kMszip ? GCAB_COMPRESSION_MSZIP : GCAB_COMPRESSION_NONE));
  DateTime fileTime = CabinetFileTime();
  for (const CabinetEntry& entry : directives.entries) {
    GRef<GFile> source(g_file_new_for_path(entry.sourcePath.c_str()));
    GRef<GCabFile> file(gcab_file_new_with_file(entry.nameInCabinet.c_str(), source.get()));
    gcab_file_set_date_time(file.get(), fileTime.get());
    GErrorHolder added;
    if (!gcab_folder_add_file(folder.get(), file.get(), FALSE, nullptr, added.out()))
      return fail(entry.line, "cannot add " + Quote(entry.sourcePath) + ": " + added.message());
  }
  GRef<GCabCabinet> cabinet(gcab_cabinet_new());
  GErrorHolder failure;
  if (!gcab_cabinet_add_folder(cabinet.get(), folder.get(), failure.out())) return fail(0, failure.message());

  // 3. Written beside the target, then renamed over it.
  GRef<GFileOutputStream> out = CreateBeside(target, &temporary, &failure);
  if (!out) {
    temporary.clear();
    return fail(0, "cannot write the cabinet " + Quote(target) + ": " + failure.message());
  }
  std::size_t startedFiles = 0;
  bool written = gcab_cabinet_write_simple(cabinet.get(), G_OUTPUT_STREAM(out.get()), OnFileStarted, &startedFiles,
                                           nullptr, failure.out());
  if (!written) {
    // A file that went away while the cabinet was written is that file's
    // fault; anything else is the cabinet's.
    if (startedFiles > 0) {
      const CabinetEntry& entry = directives.entries[startedFiles - 1];
      unsigned long long size;
      std::string reason;
      if (!CheckReadableFile(entry.sourcePath, &size, &reason))
        return fail(entry.line, "cannot read " + Quote(entry.sourcePath) + ": " + reason);
    }
    return fail(0, "cannot write the cabinet " + Quote(target) + ": " + failure.message());
  }
  if (!g_output_stream_close(G_OUTPUT_STREAM(out.get()), nullptr, failure.out()))
    return fail(0, "cannot write the cabinet " + Quote(target) + ": " + failure.message());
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
