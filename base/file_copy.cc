// File copies: the kernel's copy where it can, a fixed buffer where not, and
// the copy that replaces its target only once it is whole.
#include "base/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/file_descriptor.h"

namespace {

bool WriteAll(int to, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(to, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

mode_t DefaultFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool CopyFileData(int from, int to, std::string* reason) {
  // The kernel's copy first; a file system that cannot do it falls back to
  // a fixed buffer.
  for (;;) {
    ssize_t copied = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (copied == 0) return true;
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF) break;
    if (reason) *reason = std::strerror(errno);
    return false;
  }
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t got = ReadSome(from, buffer.data(), buffer.size());
    if (got == 0) return true;
    if (got < 0) {
      if (reason) *reason = std::strerror(errno);
      return false;
    }
    if (!WriteAll(to, buffer.data(), static_cast<std::size_t>(got))) {
      if (reason) *reason = std::strerror(errno);
      return false;
    }
  }
}

bool CopyFileReplacing(const std::string& from, const std::string& to, std::string* reason) {
  FileDescriptor source(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (source.get() < 0) {
    if (reason) *reason = std::strerror(errno);
    return false;
  }
  std::string temporary = to + ".partial-XXXXXX";
  FileDescriptor target(mkstemp(temporary.data()));
  if (target.get() < 0) {
    if (reason) *reason = std::strerror(errno);
    return false;
  }
  bool copied = CopyFileData(source.get(), target.get(), reason) && fchmod(target.get(), DefaultFileMode()) == 0;
  if (copied && !target.Close()) copied = false;
  if (copied && std::rename(temporary.c_str(), to.c_str()) != 0) {
    if (reason) *reason = std::strerror(errno);
    copied = false;
  }
  if (!copied) unlink(temporary.c_str());
  return copied;
}
