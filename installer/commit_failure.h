// Why an open or a commit failed: the reason of the check, write, flush or
// rename that did not go through ("No space left on device"), for the
// message that names it.
#pragma once

#include <string>

#include "base/result.h"
#include "installer/msi_api.h"
#include "installer/msi_handle.h"

// MsiOpenDatabaseA, answering the database's owner or why it cannot be
// opened ("it cannot be written: Read-only file system"); the reason is
// empty when the library found no package at the path.
Result<MsiHandle> OpenDatabase(const std::string& path, const char* persist);

// The reason of the database's last failed commit, or empty.
std::string CommitFailure(MSIHANDLE database);
