// The harvest's document read back by the document's own loader: every
// name arrives as it is on disk, whatever markup or variable syntax it
// holds, and component codes follow the path, not its case.
#include "harvest/document_writer.h"

#include <gtest/gtest.h>

#include "document/xml_document.h"
#include "tests/scenario.h"

namespace {

// Builds a tree of one file in memory, writes its document into a temporary folder, loads that
// with XmlDocument and compares the node texts with the names that went in. The tests of codes and
// extensions call their functions directly and touch no file.
const char* const kUpgradeCode = "{5A1D7C3E-2B4F-4E6A-8D19-3C7B5E0F2A64}";

TEST(HarvestDocument, NamesReadBackAsOnDisk) {
  // Markup characters, lone dollars and runs of dollars before a brace. By the writer's rule "$${"
  // goes out as "$$${" and has to come back with both dollars, while "cost $5.txt" holds no "${"
  // to double.
  const char* const names[] = {"a&b <c>.txt", "$",           "$$",          "${",  "$${",
                               "a$${b}",      "${NAME}.txt", "cost $5.txt", "}{$", "$$${x}"};
  scenario::TempDir dir;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    HarvestedFolder tree{"Top", {{name, 1}}, {}};
    HarvestHeader header{"Product ${x} & Co", "1.0", "", kUpgradeCode, "", ""};
    scenario::WriteFile(dir / "app.xml", WriteHarvestDocument(tree, header, HarvestOptions{}));
    Result<DocumentRef> document = XmlDocument::Load(dir / "app.xml");
    ASSERT_TRUE(document) << document.error();
    Result<std::string> text = GetNodeText(*document, "/KALVENSTOKE/INSTALL/DIRECTORY/FILE/NAME");
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, name);
    text = GetNodeText(*document, "/KALVENSTOKE/HEADER/NAME");
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "Product ${x} & Co");
  }
}

TEST(HarvestDocument, ComponentCodesFollowThePathCaseBlind) {
  EXPECT_EQ(ComponentCode(kUpgradeCode, "bin/Tool.exe"), ComponentCode(kUpgradeCode, "BIN/tool.EXE"));
  // The upgrade code counts case-blind too: the same GUID in lower case gives the same component
  // code.
  EXPECT_EQ(ComponentCode(kUpgradeCode, "bin/tool.exe"),
            ComponentCode("{5a1d7c3e-2b4f-4e6a-8d19-3c7b5e0f2a64}", "bin/tool.exe"));
  EXPECT_NE(ComponentCode(kUpgradeCode, "bin/tool.exe"), ComponentCode(kUpgradeCode, "bin/tool2.exe"));
  // The two upgrade codes differ in their last digit alone, so equal paths in two products get
  // different codes.
  EXPECT_NE(ComponentCode(kUpgradeCode, "bin/tool.exe"),
            ComponentCode("{5A1D7C3E-2B4F-4E6A-8D19-3C7B5E0F2A65}", "bin/tool.exe"));
  EXPECT_NE(DerivedProductCode(kUpgradeCode, "1.0"), DerivedProductCode(kUpgradeCode, "1.1"));
}

TEST(HarvestDocument, ProgramsAndLibrariesByExtension) {
  for (const char* name : {"tool.exe", "HELPER.DLL", "x.ocx", "driver.sys", "a.b.dll"})
    EXPECT_TRUE(IsProgramOrLibrary(name)) << name;
  // Only what follows the last dot counts, and it needs a dot before it: "dll" has none, "exe."
  // ends in an empty extension, and "tool.exe.txt" is a text file.
  for (const char* name : {"dll", "readme.txt", "tool.exe.txt", "exe.", ".profile"})
    EXPECT_FALSE(IsProgramOrLibrary(name)) << name;
}

}  // namespace
