// The Registry row writers inside one build pass: file references through
// the file key table, the product's own registry value for dialog
// controls, and keys already in the table. Read back with msiinfo export.
#include <gtest/gtest.h>

#include "app/package_builder.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

TEST(RegistryRows, ProductValueFileReferencesAndTakenKeys) {
  TempDir dir;
  WriteFile(dir / "tool.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Acme]\n"
                              "\"Command\"=\"[#app.exe] --start\"\n"
                              "\"Helper\"=\"[#missing.dll]--quiet\"\n"
                              "\"Title\"=\"[ProductName]\"\n"
                              "\"UserName\"=\"from the script\"\n");
  WriteFile(dir / "app.xml", "<KALVENSTOKE><SUPPORTFILES><REGFILE><LOCALPATH>" + dir.path() +
                                 "</LOCALPATH><NAME>tool.reg</NAME><COMPONENT>Main Files</COMPONENT>"
                                 "</REGFILE></SUPPORTFILES></KALVENSTOKE>");
  {
    CPackageBuilder builder;
    ASSERT_TRUE(builder.Open(dir / "app.xml", /*createPackage=*/true));
    builder.fileKeyTable["app.exe"] = "F0001";
    // A row already in the table keeps its key; the script's value of that
    // name takes the next free one.
    builder.InsertProductRegistryValue("User Name", "[KalvenstokeUser Name] [#app.exe]", "Dialog Part");
    builder.ImportRegistrationScript("/KALVENSTOKE/SUPPORTFILES/REGFILE");
    // A product value whose key is taken is refused; the first row stays.
    builder.InsertProductRegistryValue("Command", "later", "Dialog Part");
    builder.CommitAndClose();
    EXPECT_FALSE(builder.failed());
  }
  auto rows = ExportTable(dir / "app.msi", "Registry");
  const std::string product = R"(SOFTWARE\[Manufacturer]\[ProductName])";
  const std::vector<Row> expected = {
      {"UserName", "1", product, "UserName", "[KalvenstokeUser Name] [#F0001]", "DialogPart"},
      {"Command", "2", R"(Software\Acme)", "Command", "[#F0001] --start", "MainFiles"},
      {"Helper", "2", R"(Software\Acme)", "Helper", "--quiet", "MainFiles"},
      {"Title", "2", R"(Software\Acme)", "Title", "[ProductName]", "MainFiles"},
      {"UserName_2", "2", R"(Software\Acme)", "UserName", "from the script", "MainFiles"},
  };
  EXPECT_EQ(rows.size(), expected.size());
  for (const Row& row : expected) EXPECT_EQ(FindRow(rows, row[0]), row) << row[0];
}

}  // namespace
