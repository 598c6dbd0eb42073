// A product built with kalvenstoke-pack and installed for real under Wine
// whose tree has two folders with alike flattened paths (a_b/c and a/b_c),
// a top folder and folders that hold only folders, and a shortcut to a file
// that keys no feature: each folder gets its own files, the shortcut points
// at the installed file, and uninstalling leaves no folder behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "content/directory_keys.h"
#include "tests/scenario.h"
#include "tests/wine_prefix.h"

using namespace scenario;
namespace fs = std::filesystem;

namespace {

const char* const kProductCode = "{3C0F6B52-8E1D-4A7B-9F24-6D5E1A3B7C01}";

// The text as UTF-16LE bytes, as a shortcut file stores its paths.
std::string Utf16(const std::string& text) {
  std::string bytes;
  for (char c : text) bytes += std::string{c, '\0'};
  return bytes;
}

TEST(WineInstall, AlikeFoldersPlainShortcutAndNothingLeftBehind) {
  REQUIRE_WINE();
  TempDir dir;
  WriteFile(dir / "src/Alike/a_b/c/one.txt", "first folder's file\r\n");
  WriteFile(dir / "src/Alike/a/b_c/two.txt", "second folder's file\r\n");
  fs::create_directories(dir / "staging");
  // Source folders relative to the test's folder keep the Directory keys
  // identifiers.
  std::string top = "src/Alike";
  FlattenPath(top);
  WriteFile(dir / "app.xml",
            "<KALVENSTOKE><HEADER><NAME>Alike</NAME><VERSION>1.0</VERSION><PRODUCTCODE>" + std::string(kProductCode) +
                "</PRODUCTCODE><UPGRADECODE>{3C0F6B52-8E1D-4A7B-9F24-6D5E1A3B7C02}</UPGRADECODE>"
                "<PACKAGECODE>{8E2B4D61-0F3A-4C7E-B5D9-2A6C8E0F1B37}</PACKAGECODE>"
                "<MANUFACTURER>Acme</MANUFACTURER></HEADER><INSTALL>"
                "<DIRECTORY><LOCALPATH>src</LOCALPATH><NAME>Alike</NAME><SHORTNAME>ALIKE</SHORTNAME>"
                "<DIRECTORY><NAME>a_b</NAME><SHORTNAME>A_B</SHORTNAME><DIRECTORY><NAME>c</NAME>"
                "<FILE><NAME>one.txt</NAME><SHORTNAME>ONE.TXT</SHORTNAME><COMPONENT>First</COMPONENT>"
                "<SHORTCUT>ProgramGroup</SHORTCUT></FILE></DIRECTORY></DIRECTORY>"
                "<DIRECTORY><NAME>a</NAME><DIRECTORY><NAME>b_c</NAME><SHORTNAME>B_C</SHORTNAME>"
                "<FILE><NAME>two.txt</NAME><SHORTNAME>TWO.TXT</SHORTNAME><COMPONENT>Second</COMPONENT></FILE>"
                "</DIRECTORY></DIRECTORY></DIRECTORY>"
                "<COMPONENT><NAME>First</NAME><DIRECTORY>" +
                top +
                "_a_b_c</DIRECTORY>"
                "<GUID>{3C0F6B52-8E1D-4A7B-9F24-6D5E1A3B7C03}</GUID></COMPONENT>"
                "<COMPONENT><NAME>Second</NAME><DIRECTORY>" +
                top +
                "_a_b_c</DIRECTORY>"
                "<GUID>{3C0F6B52-8E1D-4A7B-9F24-6D5E1A3B7C04}</GUID></COMPONENT>"
                "<FEATURE><NAME>Complete</NAME><TITLE>Everything</TITLE><LEVEL>1</LEVEL></FEATURE>"
                "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>First</COMPONENT></FEATURECOMPONENT>"
                "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Second</COMPONENT></FEATURECOMPONENT>"
                "</INSTALL></KALVENSTOKE>");
  Result pack =
      RunProgramIn(dir.path(), {BuildDir() + "/kalvenstoke-pack", dir / "app.xml"}, {"TMPDIR=" + dir / "staging"});
  ASSERT_EQ(pack.status, 0) << pack.err;
  std::string key = MakeDirectoryKey(top + "_a_b_c");
  EXPECT_EQ(pack.err, "Kalvenstoke: " + dir / "app.xml" +
                          ": /KALVENSTOKE/INSTALL/DIRECTORY/DIRECTORY[2]/DIRECTORY[1] \"src/Alike/a/b_c"
                          "\": its Directory key " +
                          key + " is that of the folder \"src/Alike/a_b/c" + "\"; it is keyed " + key + "_2\n");

  WinePrefix wine(dir.path());
  std::string failure;
  ASSERT_TRUE(wine.Create(&failure)) << failure;
  scenario::Result install = wine.Msiexec(
      {"/i", WinePrefix::WindowsPath(dir / "app.msi"), "/qn", "/l*v", WinePrefix::WindowsPath(dir / "install.log")});
  ASSERT_EQ(install.status, 0) << ReadFile(dir / "install.log");

  const std::string installed = wine.ProgramFilesFolder() + "/Alike 1.0";
  EXPECT_EQ(ReadFile(installed + "/a_b/c/one.txt"), "first folder's file\r\n");
  EXPECT_EQ(ReadFile(installed + "/a/b_c/two.txt"), "second folder's file\r\n");
  EXPECT_FALSE(Exists(installed + "/a_b/c/two.txt"));

  // Named after the file, the shortcut holds the installed file's path
  // rather than a feature to start.
  const std::string programGroup = wine.ProgramMenuFolder() + "/Alike 1.0";
  std::string shortcut = ReadFile(programGroup + "/one.lnk");
  ASSERT_FALSE(shortcut.empty()) << programGroup + "/one.lnk";
  std::string target = "C:\\Program Files (x86)\\Alike 1.0\\a_b\\c\\one.txt";
  EXPECT_TRUE(shortcut.find(target) != std::string::npos || shortcut.find(Utf16(target)) != std::string::npos)
      << "the shortcut does not name " << target;

  scenario::Result uninstall = wine.Msiexec(
      {"/x", WinePrefix::WindowsPath(dir / "app.msi"), "/qn", "/l*v", WinePrefix::WindowsPath(dir / "uninstall.log")});
  ASSERT_EQ(uninstall.status, 0) << ReadFile(dir / "uninstall.log");
  EXPECT_FALSE(Exists(installed)) << "left behind: " << installed;
  EXPECT_FALSE(Exists(programGroup));
  EXPECT_FALSE(
      wine.QueryKey(std::string("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kProductCode));
}

}  // namespace
