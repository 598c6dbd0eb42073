// What a file's status tells of a change to its bytes: the kernel moves a
// file's change time (ctime) on every write, truncation, mode change or
// link, and no user can set it back, so a file whose change time, size and
// modification time are what they were holds the bytes it held.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

struct FileState {
  long long changedSeconds = 0;
  long long changedNanoseconds = 0;
  long long size = 0;
  long long modifiedSeconds = 0;
  long long modifiedNanoseconds = 0;

  friend bool operator==(const FileState&, const FileState&) = default;
};

FileState StateOf(const struct stat& status);

// The state of what stands at `path`, a link not followed; none when
// nothing can be looked at there.
std::optional<FileState> LookAtFile(const std::string& path);
