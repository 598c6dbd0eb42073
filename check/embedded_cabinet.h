// The file names of a cabinet that a package holds as a stream, read with
// libgcab from the cabinet's headers.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

#include "base/result.h"

// The names of the cabinet's files; fails when the bytes are no cabinet.
// The stream is read from its start and only as far as the headers go.
Result<std::vector<std::string>> ListCabinetStream(GInputStream* bytes);
