// Windows programs and libraries known by their bytes, whatever their names:
// an MZ header whose e_lfanew points at "PE\0\0", and whether the image
// already carries a signature (its certificate table is not empty).
#pragma once

#include <string>

struct PortableExecutable {
  bool isImage = false;
  bool signed_ = false;
};

// What the file at `path` is; a file that cannot be read is no image.
PortableExecutable ReadPortableExecutable(const std::string& path);

// The same of bytes already read (the file's head is enough).
PortableExecutable ReadPortableExecutableBytes(const std::string& bytes);
