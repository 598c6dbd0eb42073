// Write beside, flush, rename into place.
#include "base/file_beside.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/paths.h"

namespace {

Failure FromErrno() { return Failure{std::strerror(errno)}; }

}  // namespace

Result<FileBeside> CreateFileBeside(const std::string& target, mode_t mode) {
  // Only a name already taken leads to another try: suffixes 0 to 100, then EEXIST itself is the
  // failure. Any other error returns at once.
  for (int attempt = 0;; ++attempt) {
    std::string path = target + ".partial-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    FileDescriptor file(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (file.get() >= 0) return FileBeside{std::move(file), std::move(path)};
    if (errno != EEXIST || attempt == 100) return FromErrno();
  }
}

Status FlushAndClose(FileDescriptor& file) {
  if (fsync(file.get()) != 0) {
    // The reason is taken before the reset, whose close could overwrite errno.
    Failure failure = FromErrno();
    file.reset();
    return failure;
  }
  if (!file.Close()) return FromErrno();
  return {};
}

Status RenameIntoPlace(const std::string& written, const std::string& target) {
  // When this fails, `written` is still on the disk, and removing it is left to the caller.
  if (std::rename(written.c_str(), target.c_str()) != 0) return FromErrno();
  FileDescriptor folder(open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0 || (fsync(folder.get()) != 0 && errno != EINVAL)) return FromErrno();
  return {};
}

Status MoveIntoPlace(FileDescriptor& file, const std::string& written, const std::string& target) {
  // The flush comes before the rename; if it fails, `target` is untouched and `written` stays
  // under its own name.
  if (Status flushed = FlushAndClose(file); !flushed) return flushed;
  return RenameIntoPlace(written, target);
}
