// A fault for the tests, preloaded into a program (LD_PRELOAD): fsync fails
// with EIO, as on a failing disk, for every file whose path holds the text
// of KALVENSTOKE_FAIL_FSYNC; every other call reaches the C library.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int fsync(int fd) {
  const char* failing = std::getenv("KALVENSTOKE_FAIL_FSYNC");
  char link[64];
  char path[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t length = readlink(link, path, sizeof path - 1);
  if (failing && *failing && length > 0) {
    path[length] = '\0';
    if (std::strstr(path, failing)) {
      errno = EIO;
      return -1;
    }
  }
  using Fsync = int (*)(int);
  static const Fsync next = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  return next ? next(fd) : (errno = ENOSYS, -1);
}
