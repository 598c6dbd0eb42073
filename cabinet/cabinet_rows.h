// The cabinet room's row writer that needs nothing of a run. The steps of
// the room (WriteDirectiveHeader, AppendDirectiveLine, AddMediaRow,
// EmbedCabinet) are operations of CPackageBuilder; the directive file's
// reader and the cabinet maker have headers of their own.
#pragma once

#include <string>

#include "installer/msi_api.h"

// The one Media row: disk 1, files up to `lastSequence`, in the cabinet
// stream named "#" + the cabinet path's file name without blanks.
void InsertMediaRow(MSIHANDLE view, const std::string& cabinetPath, int lastSequence);
