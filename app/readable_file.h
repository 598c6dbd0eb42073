// Whether a file can serve as input to the cabinet maker or the cabinet
// pass: open for reading, and a regular file (a folder opens, but holds no
// bytes to pack; a FIFO is not waited on).
#pragma once

#include <string>

// Answers true with the file's size, or false with the reason.
bool CheckReadableFile(const std::string& path, unsigned long long* size, std::string* reason);
