// The pipeline's progress line: on a terminal (the pipeline run under
// script(1), which gives it one) staging and compression show on one line
// rewritten in place and cleared before the package's path; in a pipe
// nothing but the path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/scenario.h"

using namespace scenario;

namespace {

namespace fs = std::filesystem;

struct Progress : ::testing::Test {
  void SetUp() override {
    fs::create_directories(dir / "examples");
    fs::copy(SourceDir() + "/examples/sample", dir / "examples/sample", fs::copy_options::recursive);
    for (const char* built : {"app.msi", "app.ddf", "app.cab"})
      fs::remove(dir / ("examples/sample/" + std::string(built)));
    fs::create_directories(dir / "staging");
  }
  std::string Command() const { return BuildDir() + "/kalvenstoke-pack examples/sample/app.xml"; }
  TempDir dir;
};

TEST_F(Progress, ShowsOnATerminal) {
  if (RunProgram({"sh", "-c", "command -v script"}).status != 0) {
    if (std::getenv("CI")) FAIL() << "script (util-linux) is not installed";
    GTEST_SKIP() << "script (util-linux) is not installed";
  }
  // script puts both outputs of the command on its terminal and copies
  // what the terminal shows to its own standard output.
  scenario::Result run =
      RunProgramIn(dir.path(), {"script", "-qec", Command(), "/dev/null"}, {"TMPDIR=" + dir / "staging"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string shown = WithoutExplainedWarnings(run.out);
  for (const char* text : {"\rStaging: 4 files, ", "\rCompressing: 4 of 4 files, "})
    EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;
  // The line is erased, then the path stands alone on its line (the
  // terminal ends it with a carriage return and a line feed).
  EXPECT_TRUE(shown.ends_with("\r\033[Kexamples/sample/app.msi\r\n")) << shown;
  EXPECT_EQ(shown.find('\n'), shown.size() - 1) << "the progress is one line";
}

TEST_F(Progress, SilentInAPipe) {
  scenario::Result run =
      RunProgramIn(dir.path(), {"sh", "-c", Command() + " 2>&1 | cat"}, {"TMPDIR=" + dir / "staging"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(WithoutExplainedWarnings(run.out), "examples/sample/app.msi\n");
  EXPECT_EQ(run.err, "");
}

}  // namespace
