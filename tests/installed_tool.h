// The build tree's install rules run into a prefix of a test's own, as
// `cmake --install build --prefix PREFIX` would, for the tests of the
// installed layout and of what other projects' builds find there.
#pragma once

#include <string>

#include "tests/scenario.h"

namespace scenario {

// Installs the programs, the template, the schema, the manual pages and the
// CMake configuration under `prefix`; the list of installed files goes into
// `dir`, not into the build tree.
Result InstallInto(const TempDir& dir, const std::string& prefix);

}  // namespace scenario
