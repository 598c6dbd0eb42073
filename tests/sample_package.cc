#include "tests/sample_package.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace scenario {

namespace fs = std::filesystem;

std::string PackTheSample(const TempDir& dir, const std::string& packProgram) {
  fs::create_directories(dir / "examples");
  fs::copy(SourceDir() + "/examples/sample", dir / "examples/sample", fs::copy_options::recursive);
  for (const char* built : {"app.msi", "app.ddf", "app.cab"}) fs::remove(dir / ("examples/sample/" + std::string(built)));
  fs::create_directories(dir / "staging");
  Result pack = RunProgramIn(dir.path(), {packProgram.empty() ? BuildDir() + "/kalvenstoke-pack" : packProgram, "examples/sample/app.xml"},
                             {"TMPDIR=" + dir / "staging"});
  EXPECT_EQ(pack.status, 0) << pack.err;
  EXPECT_EQ(pack.err, "");
  return dir / "examples/sample/app.msi";
}

}  // namespace scenario
