// File copies that stream through the kernel (or a fixed buffer), never
// holding a whole file in memory.
#pragma once

#include <sys/types.h>

#include <string>

#include "base/file_hash.h"
#include "base/result.h"

// Copies the bytes of the open file `from` to the open file `to`; the
// failure is the reason of the read or write that failed.
Status CopyFileData(int from, int to);

// Copies `size` bytes of the open file `from`, from its offset `fromAt`,
// into the open file `to` at its offset `toAt`, leaving both descriptors'
// positions where they were; the kernel copies without the bytes passing
// through this process where it can. A file that ends before the last of
// them fails the copy.
Status CopyFileRange(int from, unsigned long long fromAt, int to, unsigned long long toAt, unsigned long long size);

// The same through a buffer, each byte also added to `hasher`: the file is
// read once for both its copy and its hash.
Status CopyFileDataHashing(int from, int to, FileHasher& hasher);

// Reads the rest of the open file `from` into `hasher` alone.
Status HashFileData(int from, FileHasher& hasher);

// Fills the empty open file `to` with the blocks of the open file `from`,
// shared until either is written (a reflink), where the file system can.
// Answers 0, or the errno of the refusal.
int CloneFileData(int from, int to);

// Gives the open file `from` a second name, `path`, a hard link created only
// where nothing stands (EEXIST otherwise, as an exclusive creation). Answers
// 0, or the errno of the refusal.
int LinkOpenFile(int from, const std::string& path);

// Replaces `to` with a copy of `from`: the copy is written beside `to` under
// a fresh name and renamed over it, so `to` is never seen half-written.
Status CopyFileReplacing(const std::string& from, const std::string& to);

// The mode a new file gets from the user's umask: renamed outputs are
// created under a private temporary name and then given this mode.
mode_t DefaultFileMode();
