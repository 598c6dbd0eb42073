// The package path that -o names: the package there, its directive file and
// cabinets beside it, named after it.
#pragma once

#include <string>

// Why `path` cannot name a package, or empty: it must end in ".msi" (case
// aside), since the directive file's and cabinets' names are made from it.
std::string PackagePathFault(const std::string& path);

// Why the folder of `path` cannot take the package, or empty: it must be a
// folder that exists and can be written, checked before the run writes
// anything, so that a mistyped -o is refused in one line naming it.
std::string PackageFolderFault(const std::string& path);
