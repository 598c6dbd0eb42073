// Why a commit failed: the reason of the write, flush or rename that did not
// go through ("No space left on device"), for the message that names it.
#pragma once

#include <string>

#include "installer/msi_api.h"

// The reason of the database's last failed commit, or empty.
std::string CommitFailure(MSIHANDLE database);

// The reason of the last MsiOpenDatabaseA that failed before the library
// was asked ("it cannot be written: Read-only file system"), or empty.
std::string OpenFailure();
