/*
 * Reduces a stat result to the values that FileState compares.
 */
#include "base/file_state.h"

FileState StateOf(const struct stat& status) {
  // Filled by position: the order must follow FileState's fields, which all share one type.
  return {status.st_ctim.tv_sec, status.st_ctim.tv_nsec, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

std::optional<FileState> LookAtFile(const std::string& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return std::nullopt;
  return StateOf(status);
}
