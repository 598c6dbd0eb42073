// The cabinet maker: packs the files that a directive file lists into its
// cabinets (one, unless ".New Cabinet" starts more), each of several
// folders, compressed on every core (cabinet_writer.h).
//
// Each cabinet is written beside its target under a fresh name; once all
// are complete they are renamed into place. A run that fails leaves no
// cabinet at any target, neither a partial one nor one an earlier run made,
// so a later step can never take stale files for new ones; a file there
// that is no cabinet (it does not begin with "MSCF") is not ours and stays
// untouched.
//
// Same files, same names, same bytes: every file in the cabinet carries one
// fixed time (the staged copies' own times only tell when the build pass
// made them). That time is SOURCE_DATE_EPOCH when it is set, the usual
// knob of reproducible builds, else 1980-01-01 00:00:00, the earliest the
// cabinet's date format holds.
#pragma once

#include <string>

#include "base/result.h"
#include "cabinet/directive_reader.h"

// Writes each cabinet at directives.CabinetPath(n). Answers false with
// `error` set (the file's line, or 0) when no file is listed, a file cannot
// be read or is too large for a folder, or a cabinet cannot be written (it
// would pass 2 GB); the cabinets at the targets are then removed.
bool MakeCabinet(const CabinetDirectives& directives, DirectiveError* error);

// The whole run of `makecab /F path`: reads the directive file and makes
// its cabinets. The failure is the one line to show ("path:line: reason"),
// and no cabinet is left at the targets.
Status MakeCabinetFromDirectiveFile(const std::string& directiveFilePath);
