// Services read back from the package: the ServiceInstall and ServiceControl
// rows of SERVICE elements, over File and Component rows put in place as the
// walk and the components step leave them, and the mistakes refused.
#include <gtest/gtest.h>

#include "tests/builder_fixture.h"

using namespace scenario;

namespace {

// The program drawsvc.exe is its component's key path; helper.exe is the
// second file of its component, whose key path is tool.exe.
struct ServicePackage {
  // The document holds only the SERVICE elements, so the rows that AddServices looks up are
  // inserted here. It compares the File key of the service's program with column 6 of the
  // Component row: drawsvc.exe matches with _0000001.___, while helper.exe, _0000003.___, meets
  // the key path _0000002.___ of Tools and is refused.
  explicit ServicePackage(const std::string& services) : package(Document(services)) {
    package.InsertRows("Component", {{"Service", TestGuid("S"), "TARGETDIR", "0", "", "_0000001.___"},
                                     {"Tools", TestGuid("T"), "TARGETDIR", "0", "", "_0000002.___"}});
    package.InsertRows("File", {{"_0000001.___", "Service", "DRAWSVC.EXE|drawsvc.exe", "10", "", "", "0", "1"},
                                {"_0000002.___", "Tools", "TOOL.EXE|tool.exe", "10", "", "", "0", "2"},
                                {"_0000003.___", "Tools", "HELPER.EXE|helper.exe", "10", "", "", "0", "3"}});
  }
  // Keys are lower case, yet the first service below writes DRAWSVC.EXE and still expects its row,
  // so the lookup without case is covered too.
  FileKeyTable fileKeys = {
      {"drawsvc.exe", "_0000001.___"}, {"tool.exe", "_0000002.___"}, {"helper.exe", "_0000003.___"}};
  // Opened from the document before the constructor's body inserts rows; a test must assert its
  // opened flag before it relies on those rows.
  BuilderFixture package;
};

// The four services share one program, which is allowed: only a NAME must be unique. Between them
// they cover each start type, an absent event element, an empty one, and one with several words
// and uneven blanks.
TEST(AddServices, RowsOfEachService) {
  ServicePackage service(
      "<SERVICE><NAME>DrawSync</NAME><FILE>DRAWSVC.EXE</FILE><DISPLAYNAME>[ProductName] Sync</DISPLAYNAME>"
      "<DESCRIPTION>Keeps charts in step</DESCRIPTION><START>auto</START><ACCOUNT>NT AUTHORITY\\LocalService"
      "</ACCOUNT><ARGUMENTS>--quiet \"[INSTALLDIR]\"</ARGUMENTS></SERVICE>"
      // Defaults: on demand, named by its NAME, stopped and deleted with
      // the product, started by nobody.
      "<SERVICE><NAME>DrawIdle</NAME><FILE>drawsvc.exe</FILE></SERVICE>"
      "<SERVICE><NAME>DrawOff</NAME><FILE>drawsvc.exe</FILE><START>disabled</START><ONINSTALL>stop</ONINSTALL>"
      "<ONUNINSTALL/></SERVICE>"
      "<SERVICE><NAME>DrawBoth</NAME><FILE>drawsvc.exe</FILE><START>demand</START>"
      "<ONINSTALL> Start  stop delete </ONINSTALL><ONUNINSTALL>start</ONUNINSTALL></SERVICE>");
  ASSERT_TRUE(service.package.opened);

  service.package.builder.AddServices(service.fileKeys, "/KALVENSTOKE/INSTALL/SERVICE");

  // The expected Events are sums: DrawSync has start from its auto default, 1, plus the removal
  // default 32 + 128, which makes 161. DrawIdle starts on demand, so it has the 160 alone. DrawOff
  // has 2, because an ONUNINSTALL that is present but empty replaces the default with no events.
  // DrawBoth has 1 + 2 + 8 at install and 16 at removal, which makes 27.
  EXPECT_FALSE(service.package.builder.failed());
  // ServiceType 16 (own process), ErrorControl 32769 (normal, vital).
  EXPECT_EQ(service.package.Table("ServiceInstall"),
            (std::vector<Row>{
                {"DrawSync", "DrawSync", "[ProductName] Sync", "16", "2", "32769", "", "", "NT AUTHORITY\\LocalService",
                 "", "--quiet \"[INSTALLDIR]\"", "Service", "Keeps charts in step"},
                {"DrawIdle", "DrawIdle", "DrawIdle", "16", "3", "32769", "", "", "", "", "", "Service", ""},
                {"DrawOff", "DrawOff", "DrawOff", "16", "4", "32769", "", "", "", "", "", "Service", ""},
                {"DrawBoth", "DrawBoth", "DrawBoth", "16", "3", "32769", "", "", "", "", "", "Service", ""}}));
  // Events: 1 start, 2 stop, 8 delete at install; 16, 32, 128 at removal.
  // A service without events has no row.
  EXPECT_EQ(service.package.Table("ServiceControl"),
            (std::vector<Row>{{"DrawSync", "DrawSync", "161", "", "1", "Service"},
                              {"DrawIdle", "DrawIdle", "160", "", "1", "Service"},
                              {"DrawOff", "DrawOff", "2", "", "1", "Service"},
                              {"DrawBoth", "DrawBoth", "27", "", "1", "Service"}}));
}

TEST(AddServices, MistakesAreRefusedWithTheirLines) {
  struct Case {
    const char* service;
    // The message after the document's path: the element with its index and line, the text it
    // holds in quotes, and the reason.
    const char* line;
  } cases[] = {
      {"<SERVICE><NAME>Sync</NAME><FILE>missing.exe</FILE></SERVICE>",
       "/KALVENSTOKE/INSTALL/SERVICE[1]/FILE, line 1 \"missing.exe\": names no FILE of the document: the service's "
       "program must be one it installs"},
      {"<SERVICE><NAME>Sync</NAME></SERVICE>",
       "/KALVENSTOKE/INSTALL/SERVICE[1], line 1 \"\": has no FILE: the service's program must be the NAME of a FILE "
       "of the document"},
      {"<SERVICE><NAME>Sync</NAME><FILE>helper.exe</FILE></SERVICE>",
       "/KALVENSTOKE/INSTALL/SERVICE[1]/FILE, line 1 \"helper.exe\": is not the key path of its component Tools (its "
       "first file), which the installer registers the service with: give the program a component of its own, or "
       "make it the component's first FILE"},
      {"<SERVICE><NAME>Sync</NAME><FILE>drawsvc.exe</FILE><START>boot</START></SERVICE>",
       "/KALVENSTOKE/INSTALL/SERVICE[1]/START, line 1 \"boot\": is no START: auto, demand or disabled"},
      {"<SERVICE><NAME>Sync</NAME><FILE>drawsvc.exe</FILE><ONUNINSTALL>stop pause</ONUNINSTALL></SERVICE>",
       "/KALVENSTOKE/INSTALL/SERVICE[1]/ONUNINSTALL, line 1 \"stop pause\": holds \"pause\", which is none of start, "
       "stop and delete"},
      {"<SERVICE><NAME>[Sync]</NAME><FILE>drawsvc.exe</FILE></SERVICE>",
       "/KALVENSTOKE/INSTALL/SERVICE[1]/NAME, line 1 \"[Sync]\": is no service name: a letter or _, then letters, "
       "digits, _ and ., up to 256"},
      {"<SERVICE><NAME>a\\b</NAME><FILE>drawsvc.exe</FILE></SERVICE>",
       "/KALVENSTOKE/INSTALL/SERVICE[1]/NAME, line 1 \"a\\b\": is no service name: a letter or _, then letters, "
       "digits, _ and ., up to 256"},
      {"<SERVICE><NAME>Sync</NAME><FILE>drawsvc.exe</FILE></SERVICE>\n"
       "<SERVICE><NAME>SYNC</NAME><FILE>drawsvc.exe</FILE></SERVICE>",
       "/KALVENSTOKE/INSTALL/SERVICE[2]/NAME, line 2 \"SYNC\": the SERVICE of /KALVENSTOKE/INSTALL/SERVICE[1], line 1 "
       "has the same NAME, for service names compare without case"},
  };
  // Each case gets a package of its own, as the failed state and the rows of one case would
  // otherwise spoil the checks of the next.
  for (const Case& c : cases) {
    ServicePackage service(c.service);
    ASSERT_TRUE(service.package.opened);
    // Capturing starts after the assertion above, which leaves the test when it fails and would
    // otherwise leave stderr captured.
    testing::internal::CaptureStderr();
    service.package.builder.AddServices(service.fileKeys, "/KALVENSTOKE/INSTALL/SERVICE");
    // The whole output is compared, so a second message for the same mistake fails the case as
    // well as a wrong one.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Kalvenstoke: " + service.package.builder.paths().documentPath + ": " + c.line + "\n")
        << c.service;
    // The message alone is not enough: the builder must also count as failed. The row limit below
    // is one and not zero for the sake of the last case, where Sync is written before SYNC is
    // refused.
    EXPECT_TRUE(service.package.builder.failed());
    // The refused service has no row; one before it keeps its own.
    EXPECT_LE(service.package.Table("ServiceInstall").size(), 1u) << c.service;
  }
}

}  // namespace
