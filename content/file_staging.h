// Staged names: "_" + the run-wide staged name counter in at least seven
// digits + ".___". A staged name is at once a file's File key, the name of
// its copy in the staging folder and its name inside the cabinet.
#pragma once

#include <string>

std::string FormatStagedName(int counter);
