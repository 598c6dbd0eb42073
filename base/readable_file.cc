// Opening input files under the readable-file rule, and reading them whole.
#include "base/readable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file_descriptor.h"

FileDescriptor OpenReadableFile(const std::string& path, unsigned long long* size, std::string* reason) {
  // Non-blocking, so that a FIFO or a device is refused instead of waited on;
  // never the controlling terminal. The check is on the descriptor the
  // caller then reads, so the file cannot be swapped between the two.
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat info;
  if (fd.get() < 0 || fstat(fd.get(), &info) != 0) {
    *reason = std::strerror(errno);
    return {};
  }
  if (!S_ISREG(info.st_mode)) {
    *reason = S_ISDIR(info.st_mode) ? "is a folder" : "is not a regular file";
    return {};
  }
  int flags = fcntl(fd.get(), F_GETFL);
  if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    *reason = std::strerror(errno);
    return {};
  }
  *size = static_cast<unsigned long long>(info.st_size);
  return fd;
}

bool CheckReadableFile(const std::string& path, unsigned long long* size, std::string* reason) {
  return OpenReadableFile(path, size, reason).get() >= 0;
}

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* reason) {
  unsigned long long size = 0;
  FileDescriptor fd = OpenReadableFile(path, &size, reason);
  if (fd.get() < 0) return false;
  bytes->clear();
  bytes->reserve(static_cast<std::size_t>(size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t got = ReadSome(fd.get(), buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      *reason = std::strerror(errno);
      return false;
    }
    bytes->append(buffer, static_cast<std::size_t>(got));
  }
}
