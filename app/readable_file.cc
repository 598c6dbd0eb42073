/*
 * Proves a file readable by opening it, then judges kind and size on that descriptor.
 */
#include "app/readable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool CheckReadableFile(const std::string& path, unsigned long long* size, std::string* reason) {
  // O_NONBLOCK keeps a FIFO without a writer from blocking the open.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  struct stat info;
  bool ok = fstat(fd, &info) == 0;
  // Taken before close, which may overwrite errno.
  if (!ok) *reason = std::strerror(errno);
  close(fd);
  if (ok && !S_ISREG(info.st_mode)) {
    *reason = S_ISDIR(info.st_mode) ? "is a folder" : "is not a regular file";
    ok = false;
  }
  if (ok) *size = static_cast<unsigned long long>(info.st_size);
  return ok;
}
