// Every input file of the build pass is opened without waiting on it and
// read only when it is a regular file: a FIFO that no one writes stands in
// for each kind of input in turn, and the pass ends at once with status 1
// and a line naming it. The pass is killed after 20 s, so that a pass that
// waits fails the test instead of hanging it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/scenario.h"

using namespace scenario;

namespace {

TEST(SourceReading, AFifoInPlaceOfAnyInputEndsThePassAtOnce) {
  const struct {
    const char* element;
    std::string xml;  // with @ for the FIFO's name
  } cases[] = {
      {"FILE",
       "<INSTALL><DIRECTORY><LOCALPATH>.</LOCALPATH><NAME>src</NAME><FILE><NAME>@</NAME>"
       "<COMPONENT>Main</COMPONENT></FILE></DIRECTORY></INSTALL>"},
      {"ICON", "<SUPPORTFILES><ICON><LOCALPATH>src</LOCALPATH><NAME>@</NAME></ICON></SUPPORTFILES>"},
      {"LAUNCHEXE", "<SUPPORTFILES><LAUNCHEXE><LOCALPATH>src</LOCALPATH><NAME>@</NAME></LAUNCHEXE></SUPPORTFILES>"},
      {"LICENSEFILE",
       "<SUPPORTFILES><LICENSEFILE><LOCALPATH>src</LOCALPATH><NAME>@</NAME></LICENSEFILE></SUPPORTFILES>"},
      {"REGFILE",
       "<SUPPORTFILES><REGFILE><LOCALPATH>src</LOCALPATH><NAME>@</NAME><COMPONENT>Main</COMPONENT>"
       "</REGFILE></SUPPORTFILES>"},
      {"FONT", "<SUPPORTFILES><FONT><LOCALPATH>src</LOCALPATH><NAME>@</NAME></FONT></SUPPORTFILES>"},
  };
  for (const auto& c : cases) {
    ProductFolder product;
    WriteFile(product.dir / "src/.keep", "");
    ASSERT_EQ(mkfifo((product.dir / "src/input.bin").c_str(), 0600), 0);
    std::string xml = c.xml;
    xml.replace(xml.find('@'), 1, "input.bin");
    WriteFile(product.document(), "<KALVENSTOKE>" + xml +
                                      "<HEADER><NAME>Tool</NAME><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</"
                                      "PRODUCTCODE><NAME>Tool</NAME></HEADER></KALVENSTOKE>");
    scenario::Result run = RunProgramIn(product.dir.path(),
                              {"timeout", "-s", "KILL", "20", BuildDir() + "/kalvenstoke", "/XML", product.document()},
                              product.Environment());
    EXPECT_EQ(run.status, 1) << c.element << ": " << run.err;
    EXPECT_NE(run.err.find("src/input.bin"), std::string::npos) << c.element << ": " << run.err;
    EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << c.element << ": " << run.err;
    EXPECT_FALSE(Exists(product.package())) << c.element;
  }
}

}  // namespace
