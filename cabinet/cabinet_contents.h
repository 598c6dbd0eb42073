// What a cabinet file holds, as the cabinet pass checks it before the
// package takes it: the cabinet signature at its start and the names of
// its files, read with libgcab from the cabinet's headers.
#pragma once

#include <string>
#include <vector>

// Answers true with the names of the cabinet's files, in the cabinet's
// order; or false with the reason: the file cannot be read, it does not
// start with the signature "MSCF", or its headers cannot be read as a
// cabinet's.
bool ReadCabinetFileNames(const std::string& path, std::vector<std::string>* names, std::string* reason);
