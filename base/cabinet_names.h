// The names of the files a cabinet holds, read with libgcab from the
// cabinet's headers only (its folders and files, not the compressed data).
// The cabinet pass reads the cabinet files this way, the package check a
// package's embedded cabinets and those beside it.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

// Answers true with the names in the cabinet's order; or false with the
// reason when the stream holds no cabinet that libgcab can read.
bool ReadCabinetNames(GInputStream* cabinet, std::vector<std::string>* names, std::string* reason);

// The same for the cabinet file at `path`: false with the reason when the
// file cannot be read, does not start with the signature "MSCF", or its
// headers cannot be read as a cabinet's.
bool ReadCabinetFileNames(const std::string& path, std::vector<std::string>* names, std::string* reason);
