// The cabinet room's row writer that needs nothing of a run. The steps of
// the room (WriteDirectiveHeader, AppendDirectiveLine, AddMediaRow,
// EmbedCabinet) are operations of CPackageBuilder; the directive file's
// reader and the cabinet maker have headers of their own.
#pragma once

#include <functional>
#include <string>

#include "installer/msi_api.h"

// The name of the stream that holds the cabinet file `fileName` inside the
// package. The installer takes what follows a Media row's "#" as an
// identifier, so blanks go and every other character outside letters,
// digits, "_" and "." becomes "_" ("Tool-1.0.cab" is stored as
// "Tool_1.0.cab"); a name that is one already stays as it is.
std::string CabinetStreamName(const std::string& fileName);

// A Media row: disk `diskId`, files up to `lastSequence`, in the cabinet
// stream named "#" + the stream name of the cabinet's file name. Answers
// whether the row was written.
bool InsertMediaRow(MSIHANDLE view, int diskId, const std::string& cabinetName, int lastSequence);

// The name of the n-th cabinet of a set whose first is `firstName`: the
// number goes before the extension (app.cab, app2.cab, app3.cab).
std::string CabinetNameInSet(const std::string& firstName, int number);

// Calls `change` with every Media row; a row for which it answers true is
// written back. Answers false when the table cannot be read or a row
// cannot be written.
bool UpdateMediaRows(MSIHANDLE database, const std::function<bool(MSIHANDLE record)>& change);
