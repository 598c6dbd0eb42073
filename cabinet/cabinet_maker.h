// The cabinet maker: packs the files that a directive file lists into one
// cabinet of several folders, compressed on every core (cabinet_writer.h).
//
// The cabinet is written beside its target under a fresh name and renamed
// into place once it is complete. A run that fails leaves no cabinet at the
// target, neither a partial one nor the one an earlier run made, so a later
// step can never take stale files for new ones; a file there that is no
// cabinet (it does not begin with "MSCF") is not ours and stays untouched.
//
// Same files, same names, same bytes: every file in the cabinet carries one
// fixed time (the staged copies' own times only tell when the build pass
// made them). That time is SOURCE_DATE_EPOCH when it is set, the usual
// knob of reproducible builds, else 1980-01-01 00:00:00, the earliest the
// cabinet's date format holds.
#pragma once

#include <string>

#include "cabinet/directive_reader.h"

// Writes the cabinet at directives.CabinetPath(). Answers false with
// `error` set (the file's line, or 0) when no file is listed, a file cannot
// be read or is too large for a folder, or the cabinet cannot be written
// (it would pass 4 GB); a cabinet at the target is then removed.
bool MakeCabinet(const CabinetDirectives& directives, DirectiveError* error);

// The whole run of `makecab /F path`: reads the directive file and makes
// its cabinet. On failure `errorLine` is the one line to show ("path:line:
// reason") and no cabinet is left at the target.
bool MakeCabinetFromDirectiveFile(const std::string& directiveFilePath, std::string* errorLine);
