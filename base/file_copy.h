// File copies that stream through the kernel (or a fixed buffer), never
// holding a whole file in memory.
#pragma once

#include <sys/types.h>

#include <string>

// Copies the bytes of the open file `from` to the open file `to`. Answers
// false with `reason` set (from errno) when a read or write fails.
bool CopyFileData(int from, int to, std::string* reason);

// Replaces `to` with a copy of `from`: the copy is written beside `to` under
// a fresh name and renamed over it, so `to` is never seen half-written.
bool CopyFileReplacing(const std::string& from, const std::string& to, std::string* reason = nullptr);

// The mode a new file gets from the user's umask: renamed outputs are
// created under a private temporary name and then given this mode.
mode_t DefaultFileMode();
