// What the fuzz targets share: a private folder of the process's own (under
// the TMPDIR the fuzzer was started with), made once and removed at exit,
// which the targets that write files point TMPDIR at.
#pragma once

#include <string>

// The folder, made on the first call; TMPDIR names it from then on.
const std::string& PrivateFolder();

// Writes the bytes to `path`, replacing what was there; false on failure.
bool WriteBytes(const std::string& path, const unsigned char* data, std::size_t size);
