// The programs' --help, -h and --version: answered on standard output with
// status 0, before any argument is read as a path.
#include <gtest/gtest.h>

#include "tests/scenario.h"

using namespace scenario;

namespace {

TEST(Help, EveryProgramAnswersHelpAndVersion) {
  const struct {
    const char* program;
    const char* usageStart;
  } programs[] = {
      {"kalvenstoke", "usage: kalvenstoke /XML document.xml"},
      {"kalvenstoke-pack", "usage: kalvenstoke-pack "},
      {"makecab", "usage: makecab /F directive-file"},
      {"kalvenstoke-harvest", "usage: kalvenstoke-harvest [options] FOLDER"},
  };
  // No file named --help exists where the tests run: without the question
  // being recognised, the build pass would fail to load it.
  TempDir dir;
  for (const auto& each : programs) {
    SCOPED_TRACE(each.program);
    for (const char* question : {"--help", "-h"}) {
      scenario::Result help = RunProgramIn(dir.path(), {BuildDir() + "/" + each.program, question});
      EXPECT_EQ(help.status, 0);
      EXPECT_EQ(help.err, "");
      EXPECT_EQ(help.out.rfind(each.usageStart, 0), 0u) << help.out;
    }
    scenario::Result version = RunProgramIn(dir.path(), {BuildDir() + "/" + each.program, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_TRUE(version.out.starts_with(std::string(each.program) + " ")) << version.out;
    EXPECT_EQ(version.out.find('\n'), version.out.size() - 1);
  }
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{});
}

TEST(Help, BuildPassUsageNamesTheWholeChain) {
  scenario::Result help = RunKalvenstoke({"--help"});
  for (const char* line : {"/XML document.xml /CAB", "makecab /F", "kalvenstoke-pack "})
    EXPECT_NE(help.out.find(line), std::string::npos) << line;
}

TEST(Help, HelpAmongOtherArgumentsIsNoQuestion) {
  // "--help" only as the whole command line: otherwise it is part of a path.
  scenario::Result makecab = RunProgram({BuildDir() + "/makecab", "/F", "--help"});
  EXPECT_EQ(makecab.status, 1);
  EXPECT_EQ(makecab.out, "");
}

}  // namespace
