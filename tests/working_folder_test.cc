// Support files without a LOCALPATH are read from the working folder, as
// relative LOCALPATHs are, never from the root of the file system.
#include <gtest/gtest.h>

#include "tests/scenario.h"

using namespace scenario;

namespace {

TEST(WorkingFolder, SupportFilesWithoutLocalPathAreFoundBesideTheBuild) {
  TempDir dir;
  WriteFile(dir / "tools.reg", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Acme]\r\n\"Mode\"=\"fast\"\r\n");
  WriteFile(dir / "app.ico", "icon bytes");
  WriteFile(dir / "app.xml",
            "<KALVENSTOKE><SUPPORTFILES>"
            "<REGFILE><NAME>tools.reg</NAME><COMPONENT>Tools</COMPONENT></REGFILE>"
            "<ICON><NAME>app.ico</NAME></ICON>"
            "</SUPPORTFILES><HEADER><NAME>Tool</NAME><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</"
            "PRODUCTCODE><NAME>Tool</NAME></HEADER></KALVENSTOKE>");
  scenario::Result run = RunProgramIn(dir.path(), {BuildDir() + "/kalvenstoke", "/XML", "app.xml"}, {"TMPDIR=" + dir.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FindRow(ExportTable(dir / "app.msi", "Registry"), "Mode"),
            (Row{"Mode", "1", "Software\\Acme", "Mode", "fast", "Tools"}));
  EXPECT_EQ(RunProgram({"msiinfo", "extract", dir / "app.msi", "Icon.app.ico"}).out, "icon bytes");
}

}  // namespace
