// The names of the files a cabinet holds, read with libgcab from the
// cabinet's headers only (its folders and files, not the compressed data).
// The cabinet pass reads the cabinet files this way, the package check a
// package's embedded cabinets and those beside it.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

#include "base/result.h"

// The names in the cabinet's order; fails when the stream holds no cabinet
// that libgcab can read.
Result<std::vector<std::string>> ReadCabinetNames(GInputStream* cabinet);

// The same for the cabinet file at `path`: fails when the file cannot be
// read, does not start with the signature "MSCF", or its headers cannot be
// read as a cabinet's.
Result<std::vector<std::string>> ReadCabinetFileNames(const std::string& path);
