// The one write of a descriptor that a signal or a short write does not cut
// short.
#include "base/file_descriptor.h"

#include <cstring>

Status WriteAll(int fd, const void* data, std::size_t size, std::optional<unsigned long long> at) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = at ? pwrite(fd, next, size, static_cast<off_t>(*at)) : write(fd, next, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Failure{std::strerror(n < 0 ? errno : EIO)};
    next += n;
    size -= static_cast<std::size_t>(n);
    if (at) *at += static_cast<unsigned long long>(n);
  }
  return {};
}
