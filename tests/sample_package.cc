/*
 * Copies an example out of the source tree into the caller's temporary folder, packs it there and
 * returns the package's path.
 */
#include "tests/sample_package.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace scenario {

namespace fs = std::filesystem;

std::string PackTheSample(const TempDir& dir, const std::string& packProgram) {
  return PackExample(dir, "sample", packProgram);
}

std::string PackExample(const TempDir& dir, const std::string& example, const std::string& packProgram,
                        const std::vector<std::string>& environment) {
  const std::string folder = "examples/" + example;
  fs::create_directories(dir / "examples");
  fs::copy(SourceDir() + "/" + folder, dir / folder, fs::copy_options::recursive);
  // The copy may bring along outputs of an earlier build; a leftover app.msi could pass for this
  // run's. Removing a missing file is no error.
  for (const char* built : {"app.msi", "app.ddf", "app.cab"}) fs::remove(dir / (folder + "/" + built));
  fs::create_directories(dir / "staging");
  std::vector<std::string> env = {"TMPDIR=" + dir / "staging"};
  env.insert(env.end(), environment.begin(), environment.end());
  Result pack = RunProgramIn(
      dir.path(), {packProgram.empty() ? BuildDir() + "/kalvenstoke-pack" : packProgram, folder + "/app.xml"}, env);
  // These checks don't stop the function: the path comes back even after a failed pack, so callers
  // test HasFailure() first.
  EXPECT_EQ(pack.status, 0) << pack.err;
  EXPECT_EQ(WithoutExplainedWarnings(pack.err), "");
  return dir / (folder + "/app.msi");
}

}  // namespace scenario
