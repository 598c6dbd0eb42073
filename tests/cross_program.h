// Tiny Windows programs cross-built for a test with mingw-w64: a program
// that does nothing, with a version resource made by windres (or none), so
// that the tests read versions out of a real image rather than one we
// assembled by hand.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace scenario {

// Whether x86_64-w64-mingw32-gcc and -windres can be started.
bool CrossCompilerAvailable();

// The cross compiler makes the real images the version tests need. In CI
// (CI=true) its absence is a failure; elsewhere the test is skipped.
#define REQUIRE_CROSS_COMPILER()                                                        \
  do {                                                                                  \
    if (!::scenario::CrossCompilerAvailable()) {                                        \
      if (::scenario::RunningInCi()) FAIL() << "mingw-w64 is missing; CI must have it"; \
      GTEST_SKIP() << "mingw-w64 is not installed";                                     \
    }                                                                                   \
  } while (0)

bool RunningInCi();

struct ProgramVersion {
  std::string version;                            // "2.5.300.4001": the resource's FILEVERSION
  std::vector<std::pair<int, int>> translations;  // (language id, code page); none: no VarFileInfo
};

// Builds folder/name, a program whose version resource states `version`;
// answers the failure's account, or empty.
std::string CrossBuildProgram(const std::string& folder, const std::string& name, const ProgramVersion& version);

// The same program without any resource.
std::string CrossBuildPlainProgram(const std::string& folder, const std::string& name);

}  // namespace scenario
