// Whether a file can serve as input (to file staging, the cabinet maker or
// the cabinet pass): open for reading, and a regular file (a folder opens,
// but holds no bytes to pack; a FIFO is not waited on; a device such as
// /dev/zero never ends).
#pragma once

#include <string>

#include "base/file_descriptor.h"
#include "base/result.h"

// An input file open for reading, in blocking mode, with its size then.
struct ReadableFile {
  FileDescriptor file;
  unsigned long long size = 0;
};

// Opens the file for reading when it is a regular file, without waiting on
// a FIFO; fails with the reason ("is a folder", "No such file or directory").
Result<ReadableFile> OpenReadableFile(const std::string& path);

// The file's size, when it can serve as input.
Result<unsigned long long> CheckReadableFile(const std::string& path);

// Reads a whole input file (a text to parse, not a file to copy) under the
// same rule.
Result<std::string> ReadWholeFile(const std::string& path);
