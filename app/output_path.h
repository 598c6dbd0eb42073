// The package path that -o names: the package there, its directive file and
// cabinets beside it, named after it.
#pragma once

#include <string>

// Why `path` cannot name a package, or empty: it must end in ".msi" (case
// aside), since the directive file's and cabinets' names are made from it.
std::string PackagePathFault(const std::string& path);
