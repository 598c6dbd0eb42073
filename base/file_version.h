// The version a Windows program or library carries: the file version of
// the fixed part of its version resource, and the languages of its
// translation list, as the installer's File table states them. Read from
// the image's headers, its section table and its resource tree, never
// trusting an offset or a length the file gives.
#pragma once

#include <string>
#include <string_view>

struct FileVersion {
  std::string version;   // "major.minor.build.revision"; empty for a file that carries none
  std::string language;  // decimal language ids joined by commas ("1033,1031"); empty when none
};

// The version of the open file `fd` (read with pread, its offset left as it
// is); an unversioned file, one that is no image or one whose resource is
// damaged answers an empty version.
FileVersion ReadFileVersion(int fd);

// The same of a whole file's bytes.
FileVersion ReadFileVersionBytes(std::string_view bytes);
