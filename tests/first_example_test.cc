// The first document README walks through (examples/first): built from a
// copy of its folder, it gives the keys README shows, and README holds the
// document as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/scenario.h"

using namespace scenario;

namespace {

const std::string kExample = SourceDir() + "/examples/first";

TEST(FirstExample, BuildsWithTheKeysReadmeShows) {
  ProductFolder product;
  std::filesystem::copy(kExample + "/files", product.dir / "files", std::filesystem::copy_options::recursive);
  std::filesystem::copy_file(kExample + "/app.xml", product.document());
  ExpectDocumentMatchesSchema(product.document());
  scenario::Result run = product.Pack();
  ASSERT_EQ(run.status, 0) << run.err;
  // Success alone is not enough: a warning on standard error fails the test too.
  EXPECT_EQ(run.err, "");

  auto directories = ExportTable(product.package(), "Directory");
  // The third column holds the short and the long name, split by a bar.
  EXPECT_EQ(FindRow(directories, "INSTALLDIR"), (Row{"INSTALLDIR", "ProgramFilesFolder", "TINYNO~1.0|Tiny Notes 1.0"}));
  // A "." keeps the folder in its parent, so FILES_TINYNOTES is INSTALLDIR itself and only docs
  // adds a level below it.
  EXPECT_EQ(FindRow(directories, "FILES_TINYNOTES"), (Row{"FILES_TINYNOTES", "INSTALLDIR", "."}));
  EXPECT_EQ(FindRow(directories, "FILES_TINYNOTES_DOCS"),
            (Row{"FILES_TINYNOTES_DOCS", "FILES_TINYNOTES", "docs|docs"}));
  auto components = ExportTable(product.package(), "Component");
  // Column 2 is the component's folder; at() throws on a missing row, which fails the test instead
  // of reading past its end.
  EXPECT_EQ(FindRow(components, "Program").at(2), "FILES_TINYNOTES");
  EXPECT_EQ(FindRow(components, "Guide").at(2), "FILES_TINYNOTES_DOCS");
  // The whole table is compared, so an extra row fails as well. 30 and 39 are the files' sizes in
  // bytes: editing either text changes its row.
  EXPECT_EQ(ExportTable(product.package(), "File"),
            (std::vector<Row>{{"_0000001.___", "Program", "notes.txt|notes.txt", "30", "", "", "0", "1"},
                              {"_0000002.___", "Guide", "guide.txt|guide.txt", "39", "", "", "0", "2"}}));
  EXPECT_EQ(ExportTable(product.package(), "FeatureComponents"),
            (std::vector<Row>{{"Complete", "Program"}, {"Complete", "Guide"}}));
}

// README shows the document as a block indented by four blanks.
TEST(FirstExample, ReadmeHoldsTheDocumentAsItIs) {
  std::istringstream document(ReadFile(kExample + "/app.xml"));
  std::string block;
  // An empty line gets no blanks, so README must not indent it either.
  for (std::string line; std::getline(document, line);) block += (line.empty() ? "" : "    " + line) + "\n";
  // The line breaks around the block demand an empty line on both sides, so a line added directly
  // before or after it in README fails.
  EXPECT_NE(ReadFile(SourceDir() + "/README.md").find("\n\n" + block + "\n"), std::string::npos)
      << "README's copy of examples/first/app.xml differs from the file";
}

}  // namespace
