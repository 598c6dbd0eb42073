// FileDescriptor: the owner of an open file descriptor, closed when its
// owner goes out of scope, so every early return releases what it opened;
// and the one read and the one write of a descriptor that a signal does not
// cut short.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <utility>

#include "base/result.h"

// read(2), begun again when a signal interrupts it before any byte arrives:
// the bytes read (0 at the end of the file), or -1 with errno set.
inline ssize_t ReadSome(int fd, void* buffer, std::size_t size) {
  for (;;) {
    ssize_t got = read(fd, buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Writes all `size` bytes at the descriptor's position, or from offset `at`
// when one is given, going on after a signal or a short write. The failure
// is the reason of the write that failed ("No space left on device").
Status WriteAll(int fd, const void* data, std::size_t size, std::optional<unsigned long long> at = std::nullopt);

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~FileDescriptor() { Close(); }

  int get() const { return fd_; }

  // Hands the descriptor over to the caller, who closes it.
  int release() { return std::exchange(fd_, -1); }

  void reset(int fd = -1) {
    Close();
    fd_ = fd;
  }

  // Answers whether the close succeeded (a write may only fail there);
  // closing nothing succeeds.
  bool Close() {
    if (fd_ < 0) return true;
    return close(std::exchange(fd_, -1)) == 0;
  }

 private:
  int fd_ = -1;
};
