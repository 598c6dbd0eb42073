// The document's schema: the examples validate against it with xmllint, and
// kalvenstoke-pack --check reports each problem of a document with its line
// and builds nothing. (Every document that a scenario's build accepts is
// checked against it as well, in tests/scenario.cc.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/scenario.h"

using namespace scenario;

namespace {

namespace fs = std::filesystem;

TEST(Schema, ExamplesValidateWithXmllint) {
  // A missing xmllint skips the test on a developer's machine but fails it where CI is set, so the
  // check cannot drop out there unnoticed.
  if (RunProgram({"sh", "-c", "command -v xmllint"}).status != 0) {
    if (std::getenv("CI")) FAIL() << "xmllint is not installed (libxml2-utils)";
    GTEST_SKIP() << "xmllint is not installed (libxml2-utils)";
  }
  int documents = 0;
  for (const auto& entry : fs::recursive_directory_iterator(SourceDir() + "/examples")) {
    // Other files below examples/ are not validated by themselves; a document's includes are
    // resolved by --xinclude.
    if (entry.path().filename() != "app.xml") continue;
    ++documents;
    // With its includes in place, as the build pass checks it.
    Result lint = RunProgram({"xmllint", "--noout", "--xinclude", "--relaxng", SourceDir() + "/schema/kalvenstoke.rng",
                              entry.path().string()});
    EXPECT_EQ(lint.status, 0) << lint.err;
  }
  // Without this, an empty or moved examples folder would pass with nothing checked.
  EXPECT_GT(documents, 0);
}

TEST(Schema, CheckReportsEveryProblemWithItsLineAndBuildsNothing) {
  ProductFolder product;
  WriteFile(product.document(),
            "<KALVENSTOKE>\n"
            "  <HEADER><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE>\n"
            "    <NAME>Tool</NAME>\n"
            "    <PLATFORM>arm</PLATFORM>\n"
            "  </HEADER>\n"
            "  <INSTALL>\n"
            "    <DIRECTORY><NAME>Tool</NAME>\n"
            "      <FILE><NAME>a.exe</NAME><SHORTCUTS>DesktopFolder</SHORTCUTS></FILE>\n"
            "    </DIRECTORY>\n"
            "  </INSTALL>\n"
            "  <UI><DIALOG><CONTROL><LISTITEM><VALUE>1</VALUE><LABEL>One</LABEL></LISTITEM></CONTROL></DIALOG></UI>\n"
            "</KALVENSTOKE>\n");
  // Run inside the folder with a bare name, so that the messages begin with "app.xml:" and not
  // with the temporary path.
  scenario::Result check = RunProgramIn(product.dir.path(), {BuildDir() + "/kalvenstoke-pack", "--check", "app.xml"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, "");
  for (const char* line : {"kalvenstoke-pack: app.xml:4: ",
                           "kalvenstoke-pack: app.xml:8: SHORTCUTS is not an element of FILE; did you mean SHORTCUT?",
                           "kalvenstoke-pack: app.xml:11: LABEL is not an element of LISTITEM"})
    EXPECT_NE(check.err.find(line), std::string::npos) << line << "\n" << check.err;
  // The staging folder comes from ProductFolder itself; an app.msi beside it would mean that the
  // check had built something.
  EXPECT_EQ(FolderEntries(product.dir.path()), (std::vector<std::string>{"app.xml", "staging"}));
}

TEST(Schema, CheckOfAGoodOrUnreadableDocument) {
  ProductFolder product;
  fs::copy(SourceDir() + "/examples/sample/app.xml", product.document());
  scenario::Result good = RunProgram({BuildDir() + "/kalvenstoke-pack", "--check", product.document()});
  EXPECT_EQ(good.status, 0) << good.err;
  // A good document is passed in silence: joining the two outputs tests both at once.
  EXPECT_EQ(good.out + good.err, "");
  EXPECT_FALSE(Exists(product.package()));

  const struct {
    const char* text;
    const char* reported;
  } cases[] = {
      {"<KALVENSTOKE>\n<HEADER><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE>\n</KALVENSTOKE>\n",
       "app.xml:3:"},  // the parser's line and column
      {"<PRODUCT/>\n", "app.xml:1: PRODUCT is not the document's root element, KALVENSTOKE"},
  };
  for (const auto& c : cases) {
    WriteFile(product.document(), c.text);
    scenario::Result bad = RunProgram({BuildDir() + "/kalvenstoke-pack", "--check", product.document()});
    EXPECT_EQ(bad.status, 1) << c.text;
    EXPECT_NE(bad.err.find(c.reported), std::string::npos) << c.text << bad.err;
  }
  // A document that cannot be read ends with the same status 1 as a faulty one, so only the
  // message tells them apart.
  scenario::Result missing = RunProgram({BuildDir() + "/kalvenstoke-pack", "--check", product.dir / "missing.xml"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("missing.xml: No such file or directory"), std::string::npos) << missing.err;
}

}  // namespace
