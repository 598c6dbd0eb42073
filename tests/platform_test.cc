// HEADER/PLATFORM: an x64 package read back with msiinfo (its summary
// platform, 64-bit components, the 64-bit Program Files folder) and
// installed for real under Wine, and a platform that is none refused.
#include <gtest/gtest.h>

#include "content/directory_keys.h"
#include "tests/scenario.h"
#include "tests/wine_prefix.h"

using namespace scenario;

namespace {

const char* const kProductCode = "{9B2E4C61-0D3F-4A85-B7E9-1C2D3E4F5A60}";
// The same key as in wide.reg below, in the short HKLM form that the queries use; the two must
// change together.
const char* const kValueKey = "HKLM\\SOFTWARE\\Acme\\Wide Probe";

// A product of one file and one HKLM value in dir, for `platform` (no
// PLATFORM element when empty).
std::string WriteProduct(const TempDir& dir, const std::string& platform) {
  WriteFile(dir / "src/Wide Probe/a.txt", "wide\r\n");
  WriteFile(dir / "wide.reg",
            "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme\\Wide Probe]\r\n"
            "\"Bits\"=\"64\"\r\n");
  std::string top = dir / "src/Wide Probe";
  // FlattenPath rewrites top in place. Both components name their directory by the result, which
  // derives from the source folder and so differs with each temporary folder.
  FlattenPath(top);
  // An empty platform leaves the element out, so that the default is tested and not an empty
  // value.
  std::string element = platform.empty() ? "" : "<PLATFORM>" + platform + "</PLATFORM>";
  WriteFile(dir / "app.xml",
            "<KALVENSTOKE><HEADER><NAME>Wide Probe</NAME><VERSION>1.0</VERSION><PRODUCTCODE>" +
                std::string(kProductCode) + "</PRODUCTCODE><MANUFACTURER>Acme</MANUFACTURER>" + element +
                "</HEADER><INSTALL><DIRECTORY><LOCALPATH>" + dir / "src" +
                "</LOCALPATH><NAME>Wide Probe</NAME><SHORTNAME>WIDE</SHORTNAME>"
                "<FILE><NAME>a.txt</NAME><SHORTNAME>A.TXT</SHORTNAME><COMPONENT>Main</COMPONENT></FILE></DIRECTORY>"
                "<COMPONENT><NAME>Main</NAME><DIRECTORY>" +
                top +
                "</DIRECTORY>"
                "<GUID>{9B2E4C61-0D3F-4A85-B7E9-1C2D3E4F5A61}</GUID></COMPONENT>"
                "<COMPONENT><NAME>Settings</NAME><DIRECTORY>" +
                top +
                "</DIRECTORY>"
                "<GUID>{9B2E4C61-0D3F-4A85-B7E9-1C2D3E4F5A62}</GUID></COMPONENT>"
                "<FEATURE><NAME>Complete</NAME><TITLE>Everything</TITLE><LEVEL>1</LEVEL></FEATURE>"
                "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>"
                "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Settings</COMPONENT></FEATURECOMPONENT>"
                "</INSTALL><SUPPORTFILES><REGFILE><LOCALPATH>" +
                dir.path() +
                "</LOCALPATH><NAME>wide.reg</NAME><COMPONENT>Settings</COMPONENT></REGFILE></SUPPORTFILES>"
                "</KALVENSTOKE>");
  return dir / "app.xml";
}

// Skips the 10 characters of the label and takes the rest of its line: "Template: x64;1033" gives
// "x64;1033". Without a newline the count is huge and substr stops at the end of the text; without
// the label the result is empty.
std::string SummaryTemplate(const std::string& package) {
  scenario::Result summary = RunProgram({"msiinfo", "suminfo", package});
  std::size_t start = summary.out.find("Template: ");
  if (start == std::string::npos) return "";
  start += 10;
  return summary.out.substr(start, summary.out.find('\n', start) - start);
}

TEST(Platform, X64PackageDeclaresItAndMarksEveryComponent) {
  TempDir dir;
  scenario::Result run = RunKalvenstoke({"/XML", WriteProduct(dir, "x64")}, {"TMPDIR=" + dir.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(SummaryTemplate(dir / "app.msi"), "x64;1033");
  auto components = ExportTable(dir / "app.msi", "Component");
  // An empty table would pass the loop below without a single check.
  ASSERT_FALSE(components.empty());
  for (const Row& component : components) {
    ASSERT_EQ(component.size(), 6u);
    // 256 is the attribute bit of a 64-bit component. It is tested with a mask because other bits
    // may stand beside it: a component keyed on a registry value, bit 4, would read 260.
    EXPECT_TRUE(std::stoi(component[3]) & 256) << component[0] << " is not marked 64-bit";
  }
  EXPECT_EQ(FindRow(ExportTable(dir / "app.msi", "Directory"), "INSTALLDIR")[1], "ProgramFiles64Folder");
  EXPECT_EQ(FindRow(ExportTable(dir / "app.msi", "Directory"), "ProgramFiles64Folder"),
            (Row{"ProgramFiles64Folder", "TARGETDIR", "."}));
}

TEST(Platform, X86IsTheDefaultAndAnyOtherIsRefused) {
  for (const std::string platform : {"", "x86"}) {
    TempDir dir;
    scenario::Result run = RunKalvenstoke({"/XML", WriteProduct(dir, platform)}, {"TMPDIR=" + dir.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    // Intel is the installer's name for x86 in the Template property; the language follows the
    // semicolon.
    EXPECT_EQ(SummaryTemplate(dir / "app.msi"), "Intel;1033") << platform;
    EXPECT_EQ(FindRow(ExportTable(dir / "app.msi", "Directory"), "INSTALLDIR")[1], "ProgramFilesFolder");
    EXPECT_EQ(FindRow(ExportTable(dir / "app.msi", "Component"), "Main")[3], "0");
  }
  for (const std::string platform : {"Itanium", "amd64", "x64 "}) {
    TempDir dir;
    // The last case becomes a character reference, which the XML parser turns into U+00A0, a
    // no-break space; the plain blank in the list just marks that case.
    std::string document = WriteProduct(dir, platform == "x64 " ? "x64&#160;" : platform);
    scenario::Result run = RunKalvenstoke({"/XML", document}, {"TMPDIR=" + dir.path()});
    EXPECT_EQ(run.status, 1);
    // The message is matched in two pieces around the quoted value, which differs from case to
    // case.
    EXPECT_NE(run.err.find(": /KALVENSTOKE/HEADER/PLATFORM \""), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\": is no platform (x86 or x64)\n"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(dir / "app.msi")) << platform;
  }
}

TEST(WineInstall, X64PackageInstallsIntoTheSixtyFourBitFolderAndView) {
  REQUIRE_WINE();
  TempDir dir;
  // The other tests stop after the build pass; an install needs the files in their cabinet too, so
  // the whole pipeline runs here.
  scenario::Result pack = RunProgram({BuildDir() + "/kalvenstoke-pack", WriteProduct(dir, "x64")}, {"TMPDIR=" + dir.path()});
  ASSERT_EQ(pack.status, 0) << pack.err;

  WinePrefix wine(dir.path());
  std::string failure;
  ASSERT_TRUE(wine.Create(&failure)) << failure;
  // A 32-bit prefix has no such folder, and the checks on the two folders and views would mean
  // nothing there.
  ASSERT_TRUE(Exists(wine.path() + "/drive_c/Program Files (x86)")) << "the prefix is no 64-bit one";
  // /qn runs without dialogs and /l*v writes a verbose log, which becomes the failure message.
  scenario::Result install = wine.Msiexec(
      {"/i", WinePrefix::WindowsPath(dir / "app.msi"), "/qn", "/l*v", WinePrefix::WindowsPath(dir / "install.log")});
  ASSERT_EQ(install.status, 0) << ReadFile(dir / "install.log");
  const std::string installed = wine.path() + "/drive_c/Program Files/Wide Probe 1.0";
  EXPECT_EQ(ReadFile(installed + "/a.txt"), "wide\r\n");
  EXPECT_FALSE(Exists(wine.path() + "/drive_c/Program Files (x86)/Wide Probe 1.0"));
  auto value = wine.QueryKey(kValueKey, /*view64=*/true);
  ASSERT_TRUE(value) << "no " << kValueKey << " in the 64-bit view";
  EXPECT_EQ((*value)["Bits"], (RegistryValue{"REG_SZ", "64"}));
  // Both views are queried because 64-bit Windows keeps 32-bit software keys in a separate branch;
  // without view64 the query reads the 32-bit one.
  EXPECT_FALSE(wine.QueryKey(kValueKey)) << "the value landed in the 32-bit view";

  scenario::Result uninstall = wine.Msiexec(
      {"/x", WinePrefix::WindowsPath(dir / "app.msi"), "/qn", "/l*v", WinePrefix::WindowsPath(dir / "uninstall.log")});
  ASSERT_EQ(uninstall.status, 0) << ReadFile(dir / "uninstall.log");
  // These two checks carry weight because the same folder and value were seen above after the
  // install.
  EXPECT_FALSE(Exists(installed));
  EXPECT_FALSE(wine.QueryKey(kValueKey, /*view64=*/true));
}

}  // namespace
