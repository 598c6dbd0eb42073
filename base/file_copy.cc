// File copies: the kernel's copy where it can, a fixed buffer where not, and
// the copy that replaces its target only once it is whole.
#include "base/file_copy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file_beside.h"
#include "base/file_descriptor.h"

mode_t DefaultFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

Status CopyFileData(int from, int to) {
  // The kernel's copy first; a file system that cannot do it falls back to
  // a fixed buffer.
  for (;;) {
    ssize_t copied = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (copied == 0) return {};
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF) break;
    return Failure{std::strerror(errno)};
  }
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t got = ReadSome(from, buffer.data(), buffer.size());
    if (got == 0) return {};
    if (got < 0) return Failure{std::strerror(errno)};
    if (Status written = WriteAll(to, buffer.data(), static_cast<std::size_t>(got)); !written) return written;
  }
}

Status CopyFileRange(int from, unsigned long long fromAt, int to, unsigned long long toAt, unsigned long long size) {
  off_t read = static_cast<off_t>(fromAt), written = static_cast<off_t>(toAt);
  const off_t end = static_cast<off_t>(fromAt + size);
  while (read < end) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<off_t>(end - read, off_t{1} << 30));
    ssize_t copied = copy_file_range(from, &read, to, &written, chunk, 0);
    if (copied > 0) continue;
    if (copied == 0)
      return Failure{"the file ended at byte " + std::to_string(read) + " of " + std::to_string(fromAt + size)};
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF) break;
    return Failure{std::strerror(errno)};
  }
  std::vector<char> buffer(1 << 20);
  while (read < end) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<off_t>(end - read, static_cast<off_t>(buffer.size())));
    ssize_t got = pread(from, buffer.data(), chunk, read);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Failure{std::strerror(errno)};
    if (got == 0)
      return Failure{"the file ended at byte " + std::to_string(read) + " of " + std::to_string(fromAt + size)};
    if (Status put =
            WriteAll(to, buffer.data(), static_cast<std::size_t>(got), static_cast<unsigned long long>(written));
        !put)
      return put;
    read += got;
    written += got;
  }
  return {};
}

namespace {

// Reads `from` to its end and hands each piece to `take`, which answers a
// failure or nothing. One buffer a thread, kept: a fresh one a file would
// be mapped and zeroed anew for every small file of a product of
// thousands.
template <class Take>
Status ReadThrough(int from, Take take) {
  thread_local std::vector<char> buffer(1 << 18);
  for (;;) {
    ssize_t got = ReadSome(from, buffer.data(), buffer.size());
    if (got == 0) return {};
    if (got < 0) return Failure{std::strerror(errno)};
    if (Status taken = take(buffer.data(), static_cast<std::size_t>(got)); !taken) return taken;
  }
}

}  // namespace

Status CopyFileDataHashing(int from, int to, FileHasher& hasher) {
  return ReadThrough(from, [&](const char* bytes, std::size_t size) {
    hasher.Add(bytes, size);
    return WriteAll(to, bytes, size);
  });
}

Status HashFileData(int from, FileHasher& hasher) {
  return ReadThrough(from, [&](const char* bytes, std::size_t size) -> Status {
    hasher.Add(bytes, size);
    return {};
  });
}

namespace {

// Tests make the file system refuse a way of staging: KALVENSTOKE_REFUSE
// lists "clone" and "link", each with the errno to answer
// ("clone:EOPNOTSUPP,link:EXDEV"); unset, nothing is refused.
int RefusalForTest(std::string_view call) {
  const char* listed = std::getenv("KALVENSTOKE_REFUSE");
  if (!listed) return 0;
  const std::pair<std::string_view, int> errors[] = {
      {"EOPNOTSUPP", EOPNOTSUPP}, {"EXDEV", EXDEV}, {"EPERM", EPERM}, {"EMLINK", EMLINK}};
  for (std::string_view rest = listed; !rest.empty();) {
    std::string_view entry = rest.substr(0, rest.find(','));
    rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
    std::string_view name = entry.substr(0, entry.find(':'));
    if (name != call) continue;
    std::string_view error = entry.size() > name.size() ? entry.substr(name.size() + 1) : "EOPNOTSUPP";
    for (const auto& [text, number] : errors)
      if (text == error) return number;
    return EOPNOTSUPP;
  }
  return 0;
}

}  // namespace

int CloneFileData(int from, int to) {
  if (int refused = RefusalForTest("clone")) return refused;
  return ioctl(to, FICLONE, from) == 0 ? 0 : errno;
}

int LinkOpenFile(int from, const std::string& path) {
  if (int refused = RefusalForTest("link")) return refused;
  // The descriptor's own file, not whatever its path names by now; through
  // /proc, since linking a descriptor directly takes a privilege.
  const std::string open = "/proc/self/fd/" + std::to_string(from);
  return linkat(AT_FDCWD, open.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

Status CopyFileReplacing(const std::string& from, const std::string& to) {
  FileDescriptor source(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (source.get() < 0) return Failure{std::strerror(errno)};
  Result<FileBeside> copy = CreateFileBeside(to);
  if (!copy) return Failure{copy.error()};
  Status copied = CopyFileData(source.get(), copy->file.get());
  if (copied) copied = MoveIntoPlace(copy->file, copy->path, to);
  if (!copied) unlink(copy->path.c_str());
  return copied;
}
