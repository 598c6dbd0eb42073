// Opening input files under the readable-file rule, and reading them whole.
#include "base/readable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

Result<ReadableFile> OpenReadableFile(const std::string& path) {
  // Non-blocking, so that a FIFO or a device is refused instead of waited on;
  // never the controlling terminal. The check is on the descriptor the
  // caller then reads, so the file cannot be swapped between the two.
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat info;
  if (fd.get() < 0 || fstat(fd.get(), &info) != 0) return Failure{std::strerror(errno)};
  if (!S_ISREG(info.st_mode)) return Failure{S_ISDIR(info.st_mode) ? "is a folder" : "is not a regular file"};
  int flags = fcntl(fd.get(), F_GETFL);
  if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return Failure{std::strerror(errno)};
  return ReadableFile{std::move(fd), static_cast<unsigned long long>(info.st_size)};
}

Result<unsigned long long> CheckReadableFile(const std::string& path) {
  Result<ReadableFile> opened = OpenReadableFile(path);
  if (!opened) return Failure{opened.error()};
  return opened->size;
}

Result<std::string> ReadWholeFile(const std::string& path) {
  Result<ReadableFile> opened = OpenReadableFile(path);
  if (!opened) return Failure{opened.error()};
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(opened->size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t got = ReadSome(opened->file.get(), buffer, sizeof buffer);
    if (got == 0) return bytes;
    if (got < 0) return Failure{std::strerror(errno)};
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}
