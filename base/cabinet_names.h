// The names of the files a cabinet holds, read with libgcab from the
// cabinet's headers only (its folders and files, not the compressed data).
// The cabinet pass reads a cabinet file this way, the package check a
// package's embedded cabinet.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

// Answers true with the names in the cabinet's order; or false with the
// reason when the stream holds no cabinet that libgcab can read.
bool ReadCabinetNames(GInputStream* cabinet, std::vector<std::string>* names, std::string* reason);
