// The file names of a cabinet that a package holds as a stream, read with
// libgcab from the cabinet's headers.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

// Answers true with the names of the cabinet's files; or false with the
// reason when the bytes are no cabinet. The stream is read from its start
// and only as far as the headers go.
bool ListCabinetStream(GInputStream* bytes, std::vector<std::string>* names, std::string* reason);
