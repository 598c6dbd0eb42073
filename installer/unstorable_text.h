// Text that a package refused because its code page cannot hold it or it is
// longer than a package's text can be. Rows and summary values holding such
// text are left out rather than stored damaged; the builder reports the
// first one so the run does not pass as good.
#pragma once

#include <string>

#include "installer/msi_api.h"

// The first text the database refused for its code page, or empty.
std::string UnstorableText(MSIHANDLE database);

// Why the database refused that text, or empty.
std::string UnstorableReason(MSIHANDLE database);
