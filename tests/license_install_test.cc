// A product with a plain-text license in Cyrillic, walked for real under
// Wine with its full user interface (scripts/preview-wizard.sh on a
// virtual display): the agreement control's text as the package stores it,
// and the license page among the pages the wizard showed, its picture kept
// in the test's folder (KALVENSTOKE_KEEP_TEST_FILES=1 keeps it for a look).
#include <gtest/gtest.h>

#include <iostream>

#include "tests/scenario.h"
#include "tests/wine_prefix.h"

using namespace scenario;

namespace {

bool HaveDisplayTools() {
  for (const char* program : {"Xvfb", "xdotool", "import"})
    if (RunProgram({"sh", "-c", std::string("command -v ") + program}).status != 0) return false;
  return true;
}

// "Лицензия: «Редактор»" and its escapes.
constexpr char kCyrillicLine[] =
    "\xD0\x9B\xD0\xB8\xD1\x86\xD0\xB5\xD0\xBD\xD0\xB7\xD0\xB8\xD1\x8F: \xC2\xAB\xD0\xA0\xD0\xB5\xD0\xB4\xD0\xB0\xD0\xBA"
    "\xD1\x82\xD0\xBE\xD1\x80\xC2\xBB";
constexpr char kCyrillicEscapes[] =
    "\\u1051?\\u1080?\\u1094?\\u1077?\\u1085?\\u1079?\\u1080?\\u1103?: \\u171?\\u1056?\\u1077?\\u1076?\\u1072?\\u1082?"
    "\\u1090?\\u1086?\\u1088?\\u187?\\par";

TEST(WineInstall, ACyrillicPlainLicenseShowsOnTheLicensePage) {
  REQUIRE_WINE();
  if (!HaveDisplayTools()) {
    if (RunningInCi()) FAIL() << "Xvfb, xdotool or ImageMagick is missing; CI must have them";
    GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is not installed";
  }
  ProductFolder product;
  WriteFile(product.dir / "license.txt", std::string(kCyrillicLine) + "\r\n");
  WriteFile(product.dir / "files/Tool/readme.txt", "readme");
  // An English wizard (HEADER/LANGUAGE) in a Cyrillic package, so that the
  // walk's keys are the English pages' own.
  WriteFile(product.document(),
            "<KALVENSTOKE><HEADER><NAME>\xD0\xA0\xD0\xB5\xD0\xB4\xD0\xB0\xD0\xBA\xD1\x82\xD0\xBE\xD1\x80</NAME>"
            "<VERSION>1.0</VERSION><LANGUAGE>1033</LANGUAGE><PRODUCTCODE>" +
                TestGuid("cyrillic license product") +
                "</PRODUCTCODE></HEADER><INSTALL><DIRECTORY><LOCALPATH>files"
                "</LOCALPATH><NAME>Tool</NAME><FILE><NAME>readme.txt</NAME><COMPONENT>Main</COMPONENT></FILE>"
                "</DIRECTORY><COMPONENT><NAME>Main</NAME><DIRECTORY>FILES_TOOL</DIRECTORY><GUID>" +
                TestGuid("cyrillic license component") +
                "</GUID></COMPONENT><FEATURE><NAME>Complete</NAME><LEVEL>1</LEVEL></FEATURE><FEATURECOMPONENT>"
                "<FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT></INSTALL><SUPPORTFILES>"
                "<LICENSEFILE><LOCALPATH>" +
                product.dir.path() + "</LOCALPATH><NAME>license.txt</NAME></LICENSEFILE></SUPPORTFILES></KALVENSTOKE>");
  scenario::Result pack = product.Pack();
  ASSERT_EQ(pack.status, 0) << pack.err;

  // The control's text as the package holds it: ASCII, the letters escaped.
  std::string text;
  for (const Row& row : ExportTable(product.package(), "Control"))
    if (row.size() > 9 && row[0] == "LicenseAgreementDlg" && row[1] == "AgreementText") text = row[9];
  EXPECT_NE(text.find(kCyrillicEscapes), std::string::npos) << text;

  std::cout << "[   wine   ] pictures of the wizard's pages in " << product.dir.path() << "/pages\n";
  scenario::Result walk = RunProgram({SourceDir() + "/scripts/preview-wizard.sh", "--prefix", product.dir.path(),
                            product.package(), product.dir / "pages"},
                           {"WINEDEBUG=-all"});
  ASSERT_EQ(walk.status, 0) << walk.err << ReadFile(product.dir / "pages/msiexec.log");
  const std::string pages = ReadFile(product.dir / "pages/pages.txt");
  EXPECT_NE(pages.find("LicenseAgreementDlg"), std::string::npos) << pages;
  WinePrefix wine(product.dir.path());
  EXPECT_EQ(ReadFile(wine.ProgramFilesFolder() + "/Tool 1.0/readme.txt"), "readme");
}

}  // namespace
