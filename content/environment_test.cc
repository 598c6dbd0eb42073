// Environment rows read back from the package, and the ENVIRONMENT
// elements refused with their element and reason.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/builder_fixture.h"

using namespace scenario;

namespace {

// The NAME has a space on purpose: the variables below spell the component as programfiles,
// Program Files and ProgramFiles, and all three must end as the one key ProgramFiles in the rows.
const std::string kComponent =
    "<COMPONENT><NAME>Program Files</NAME><DIRECTORY>INSTALLDIR</DIRECTORY>"
    "<GUID>{5B0E6C1A-2D3F-4E5A-8B7C-9D0E1F2A3B4C}</GUID></COMPONENT>";

std::string Variable(const std::string& children) { return "<ENVIRONMENT>" + children + "</ENVIRONMENT>"; }

TEST(AddEnvironment, RowsSetOrAddToTheVariableAndTakeItAwayOnRemoval) {
  // Between them the four elements cover both list actions, both scopes, the defaults (the third
  // gives neither ACTION nor SCOPE and becomes a set of the machine's variable) and keywords in
  // another case. The last holds a semicolon, which is refused only for a value appended or
  // prepended.
  BuilderFixture package(
      Document(kComponent +
               Variable("<NAME>PATH</NAME><VALUE>[INSTALLDIR]bin</VALUE><ACTION>append</ACTION>"
                        "<COMPONENT>programfiles</COMPONENT>") +
               Variable("<NAME>PATH</NAME><VALUE>[INSTALLDIR]tools</VALUE><ACTION>prepend</ACTION><SCOPE>user</SCOPE>"
                        "<COMPONENT>Program Files</COMPONENT>") +
               Variable("<NAME>HARBOUR_HOME</NAME><VALUE>[INSTALLDIR]</VALUE><COMPONENT>ProgramFiles</COMPONENT>") +
               Variable("<NAME>Harbour Mode</NAME><VALUE>a;b</VALUE><ACTION>Set</ACTION><SCOPE>Machine</SCOPE>"
                        "<COMPONENT>ProgramFiles</COMPONENT>")));
  ASSERT_TRUE(package.opened);

  package.builder.AddEnvironment("/KALVENSTOKE/INSTALL");

  EXPECT_FALSE(package.builder.failed());
  // "*" the machine's variable, "=" set at install, "-" removed at
  // uninstall; [~] where the variable's present value stays.
  std::vector<Row> rows = package.Table("Environment");
  // Sorted so that the comparison does not rest on the order in which the table gives its rows
  // back.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<Row>{{"Environment1", "*=-PATH", "[~];[INSTALLDIR]bin", "ProgramFiles"},
                                    {"Environment2", "=-PATH", "[INSTALLDIR]tools;[~]", "ProgramFiles"},
                                    {"Environment3", "*=-HARBOUR_HOME", "[INSTALLDIR]", "ProgramFiles"},
                                    {"Environment4", "*=-Harbour Mode", "a;b", "ProgramFiles"}}));
}

TEST(AddEnvironment, MistakesAreRefusedWithTheirElement) {
  // Left out of the last two cases, where the component itself is the mistake.
  const std::string good = "<COMPONENT>ProgramFiles</COMPONENT>";
  struct Case {
    std::string children;
    // The place the message must name: the child element when the document has it, the ENVIRONMENT
    // itself when the child is absent.
    std::string element;
    std::string reason;
  };
  // AddEnvironment stops at an element's first fault, checking NAME, ACTION, SCOPE, VALUE, then
  // COMPONENT. So [~];x with append, which breaks two rules of VALUE, is reported for its [~] and
  // not for its semicolon.
  const Case cases[] = {
      {"<VALUE>x</VALUE>" + good, "ENVIRONMENT[1]", "needs the variable's NAME"},
      {"<NAME>=PATH</NAME><VALUE>x</VALUE>" + good, "ENVIRONMENT[1]/NAME", "cannot start with one of =+-!*"},
      {"<NAME>*PATH</NAME><VALUE>x</VALUE>" + good, "ENVIRONMENT[1]/NAME", "cannot start with one of =+-!*"},
      {"<NAME>A=B</NAME><VALUE>x</VALUE>" + good, "ENVIRONMENT[1]/NAME", "cannot hold \"=\""},
      {"<NAME>A&#9;B</NAME><VALUE>x</VALUE>" + good, "ENVIRONMENT[1]/NAME", "control character"},
      {"<NAME>PATH</NAME><VALUE>x</VALUE><ACTION>add</ACTION>" + good, "ENVIRONMENT[1]/ACTION",
       "set, append or prepend"},
      {"<NAME>PATH</NAME><VALUE>x</VALUE><SCOPE>system</SCOPE>" + good, "ENVIRONMENT[1]/SCOPE", "user or machine"},
      {"<NAME>PATH</NAME>" + good, "ENVIRONMENT[1]", "needs the VALUE"},
      {"<NAME>PATH</NAME><VALUE>[~];x</VALUE><ACTION>append</ACTION>" + good, "ENVIRONMENT[1]/VALUE",
       "cannot hold [~]"},
      {"<NAME>PATH</NAME><VALUE>a;b</VALUE><ACTION>append</ACTION>" + good, "ENVIRONMENT[1]/VALUE",
       "one item of the list"},
      {"<NAME>PATH</NAME><VALUE>x</VALUE><COMPONENT>Nowhere</COMPONENT>", "ENVIRONMENT[1]/COMPONENT",
       "no COMPONENT of that NAME"},
      {"<NAME>PATH</NAME><VALUE>x</VALUE>", "ENVIRONMENT[1]", "no COMPONENT of that NAME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.children);
    // A new package for each case, so that failed() and the table carry nothing over from the case
    // before.
    BuilderFixture package(Document(kComponent + Variable(c.children)));
    ASSERT_TRUE(package.opened);
    // Capture starts after the ASSERT above: a return while capturing would leave the capture
    // open.
    testing::internal::CaptureStderr();
    package.builder.AddEnvironment("/KALVENSTOKE/INSTALL");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(package.builder.failed());
    // The text after the element pins the path's end, so a message naming ENVIRONMENT[1]/NAME does
    // not pass for ENVIRONMENT[1].
    EXPECT_NE(err.find("/KALVENSTOKE/INSTALL/" + c.element + ", line 1"), std::string::npos) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    // One line of output means one report for each mistake.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(package.Table("Environment").empty());
  }
}

}  // namespace
