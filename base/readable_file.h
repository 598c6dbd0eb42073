// Whether a file can serve as input (to file staging, the cabinet maker or
// the cabinet pass): open for reading, and a regular file (a folder opens,
// but holds no bytes to pack; a FIFO is not waited on; a device such as
// /dev/zero never ends).
#pragma once

#include <string>

#include "base/file_descriptor.h"

// Opens the file for reading when it is a regular file, without waiting on
// a FIFO. Answers the open descriptor, in blocking mode again, with the
// file's size; or no descriptor (get() < 0) with the reason.
FileDescriptor OpenReadableFile(const std::string& path, unsigned long long* size, std::string* reason);

// Answers true with the file's size, or false with the reason.
bool CheckReadableFile(const std::string& path, unsigned long long* size, std::string* reason);

// Reads a whole input file (a text to parse, not a file to copy) under the
// same rule. Answers false with the reason.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* reason);
