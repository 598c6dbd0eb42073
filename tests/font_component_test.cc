// The font component under products of their own: each product that
// installs fonts gets its own identifier, the same in every version of the
// product (one UpgradeCode), a document that declares the component itself
// keeps its declaration, and a product without fonts has none.
#include <gtest/gtest.h>

#include "content/directory_keys.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

std::string FontDocument(const TempDir& dir, const std::string& productCode, const std::string& components,
                         const std::string& upgradeCode = "") {
  std::string upgrade = upgradeCode.empty() ? "" : "<UPGRADECODE>" + upgradeCode + "</UPGRADECODE>";
  return "<KALVENSTOKE><HEADER><NAME>Tool</NAME><PRODUCTCODE>" + productCode + "</PRODUCTCODE>" + upgrade +
         "</HEADER><INSTALL>" + components +
         "</INSTALL><SUPPORTFILES>"
         "<FONT><LOCALPATH>" +
         (dir / "fonts") +
         "</LOCALPATH><NAME>Sans.ttf</NAME><SHORTNAME>SANS.TTF</SHORTNAME>"
         "<SIZE>4</SIZE></FONT>"
         "<FONT><LOCALPATH>" +
         (dir / "fonts") +
         "</LOCALPATH><NAME>Mono.ttf</NAME><SHORTNAME>MONO.TTF</SHORTNAME>"
         "<SIZE>4</SIZE></FONT></SUPPORTFILES></KALVENSTOKE>";
}

// The Font component row after a build pass of the document.
Row BuildFontComponent(const TempDir& dir, const std::string& name, const std::string& document) {
  WriteFile(dir / (name + ".xml"), document);
  scenario::Result run = RunKalvenstoke({"/XML", dir / (name + ".xml")}, {"TMPDIR=" + (dir / "staging")});
  EXPECT_EQ(run.status, 0) << run.err;
  return FindRow(ExportTable(dir / (name + ".msi"), "Component"), "Font");
}

TEST(FontComponent, EachProductOwnsItsOwn) {
  TempDir dir;
  WriteFile(dir / "fonts/Sans.ttf", "sans");
  WriteFile(dir / "fonts/Mono.ttf", "mono");
  WriteFile(dir / "staging/.keep", "");
  Row first = BuildFontComponent(dir, "a", FontDocument(dir, "{11111111-0000-0000-0000-000000000001}", ""));
  Row again = BuildFontComponent(dir, "b", FontDocument(dir, "{11111111-0000-0000-0000-000000000001}", ""));
  Row other = BuildFontComponent(dir, "c", FontDocument(dir, "{22222222-0000-0000-0000-000000000002}", ""));
  ASSERT_EQ(first.size(), 6u);
  EXPECT_EQ(first[1].size(), 38u);
  EXPECT_EQ(again[1], first[1]) << "the same product code gives the same identifier";
  EXPECT_NE(other[1], first[1]);
  EXPECT_EQ(first[2], "FontsFolder");
  // The first font is the key path.
  Row keyFile = FindRow(ExportTable(dir / "a.msi", "File"), first[5]);
  ASSERT_EQ(keyFile.size(), 8u);
  EXPECT_EQ(keyFile[2], "SANS.TTF|Sans.ttf");
}

TEST(FontComponent, EveryVersionOfAProductOwnsItUnderOneIdentifier) {
  TempDir dir;
  WriteFile(dir / "fonts/Sans.ttf", "sans");
  WriteFile(dir / "fonts/Mono.ttf", "mono");
  WriteFile(dir / "staging/.keep", "");
  const std::string upgradeCode = "{33333333-0000-0000-0000-00000000000A}";
  Row older =
      BuildFontComponent(dir, "a", FontDocument(dir, "{11111111-0000-0000-0000-000000000001}", "", upgradeCode));
  // Another version: its own product code, the upgrade code in lower case.
  Row newer = BuildFontComponent(
      dir, "b",
      FontDocument(dir, "{11111111-0000-0000-0000-000000000002}", "", "{33333333-0000-0000-0000-00000000000a}"));
  Row otherProduct = BuildFontComponent(
      dir, "c",
      FontDocument(dir, "{11111111-0000-0000-0000-000000000001}", "", "{44444444-0000-0000-0000-00000000000B}"));
  ASSERT_EQ(older.size(), 6u);
  EXPECT_EQ(newer[1], older[1]);
  EXPECT_NE(otherProduct[1], older[1]);
  // Named after the upgrade code, not after the product code it shares
  // with the product without one.
  Row withoutUpgradeCode =
      BuildFontComponent(dir, "d", FontDocument(dir, "{11111111-0000-0000-0000-000000000001}", ""));
  EXPECT_NE(withoutUpgradeCode[1], older[1]);
}

TEST(FontComponent, DocumentsOwnDeclarationWins) {
  TempDir dir;
  WriteFile(dir / "fonts/Sans.ttf", "sans");
  WriteFile(dir / "fonts/Mono.ttf", "mono");
  WriteFile(dir / "staging/.keep", "");
  Row declared = BuildFontComponent(dir, "a",
                                    FontDocument(dir, "{11111111-0000-0000-0000-000000000001}",
                                                 "<COMPONENT><NAME>Font</NAME><DIRECTORY>FontsFolder</DIRECTORY>"
                                                 "<GUID>{ABCDEF01-2345-6789-ABCD-EF0123456789}</GUID></COMPONENT>"));
  ASSERT_EQ(declared.size(), 6u);
  EXPECT_EQ(declared[1], "{ABCDEF01-2345-6789-ABCD-EF0123456789}");
  EXPECT_EQ(declared[2], "FontsFolder");
  EXPECT_FALSE(declared[5].empty());
}

// Without fonts there is no font component, nor a folder kept for it; a
// link to it, as a document written for fonts has, builds and links nothing.
TEST(FontComponent, ProductWithoutFontsHasNone) {
  TempDir dir;
  WriteFile(dir / "staging/.keep", "");
  WriteFile(dir / "src/Top/a.txt", "a");
  std::string top = dir / "src/Top";
  FlattenPath(top);
  const std::string document =
      "<KALVENSTOKE><HEADER><NAME>Tool</NAME><PRODUCTCODE>{11111111-0000-0000-0000-000000000001}</PRODUCTCODE></"
      "HEADER><INSTALL>"
      "<DIRECTORY><LOCALPATH>" +
      dir / "src" +
      "</LOCALPATH><NAME>Top</NAME><FILE><NAME>a.txt</NAME><COMPONENT>Main</COMPONENT></FILE></DIRECTORY>"
      "<COMPONENT><NAME>Main</NAME><DIRECTORY>" +
      top +
      "</DIRECTORY><GUID>{ABCDEF01-2345-6789-ABCD-EF0123456789}</GUID></COMPONENT>"
      "<FEATURE><NAME>Complete</NAME><TITLE>All</TITLE><LEVEL>1</LEVEL></FEATURE>"
      "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>"
      "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>font</COMPONENT></FEATURECOMPONENT>"
      "</INSTALL></KALVENSTOKE>";
  WriteFile(dir / "app.xml", document);
  scenario::Result run = RunKalvenstoke({"/XML", dir / "app.xml"}, {"TMPDIR=" + (dir / "staging")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  auto components = ExportTable(dir / "app.msi", "Component");
  ASSERT_EQ(components.size(), 1u);
  EXPECT_EQ(components[0][0], "Main");
  EXPECT_EQ(ExportTable(dir / "app.msi", "FeatureComponents"), (std::vector<Row>{{"Complete", "Main"}}));
}

}  // namespace
