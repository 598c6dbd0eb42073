// The file names a cabinet held in memory lists (a package's embedded
// cabinet stream), read with libgcab from the cabinet's headers.
#pragma once

#include <string>
#include <vector>

// Answers true with the names of the cabinet's files; or false with the
// reason when the bytes are no cabinet.
bool ListCabinetBytes(const std::string& bytes, std::vector<std::string>* names, std::string* reason);
