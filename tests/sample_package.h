// The example products of examples/, packed for a test.
#pragma once

#include <string>
#include <vector>

#include "tests/scenario.h"

namespace scenario {

// Builds a copy of the sample in dir (its paths are relative to the
// working folder, and the package lands beside the document), staging in
// dir/staging, with build/kalvenstoke-pack or the pipeline program given.
// Answers the package's path.
std::string PackTheSample(const TempDir& dir, const std::string& packProgram = "");

// The same for examples/<example> (examples/workshop, say), with
// `environment` added to the pipeline's.
std::string PackExample(const TempDir& dir, const std::string& example, const std::string& packProgram = "",
                        const std::vector<std::string>& environment = {});

}  // namespace scenario
