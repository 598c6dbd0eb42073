// Paths the cabinet directive file cannot carry fail the build pass at once,
// instead of a cabinet that is later found to miss files.
#include <gtest/gtest.h>

#include "tests/scenario.h"

using namespace scenario;

namespace {

TEST(DirectivePaths, AStagingFolderWithAQuoteFailsTheRun) {
  TempDir dir;
  std::string staging = dir / "odd \"name\"";
  WriteFile(staging + "/.keep", "");
  WriteFile(dir / "src/app/a.txt", "a");
  WriteFile(dir / "src/app/b.txt", "b");
  WriteFile(dir / "app.xml", "<KALVENSTOKE><INSTALL><DIRECTORY><LOCALPATH>" + (dir / "src") +
                                 "</LOCALPATH><NAME>app</NAME><FILE><NAME>a.txt</NAME><COMPONENT>C</COMPONENT></FILE>"
                                 "<FILE><NAME>b.txt</NAME><COMPONENT>C</COMPONENT></FILE></DIRECTORY></INSTALL>"
                                 "</KALVENSTOKE>");
  Result run = RunKalvenstoke({"/XML", dir / "app.xml"}, {"TMPDIR=" + staging});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Kalvenstoke: cannot list " + staging + "/_0000001.___ in the cabinet directive file " +
                         (dir / "app.ddf") + ": the path holds a quote or a line break\n");
}

}  // namespace
