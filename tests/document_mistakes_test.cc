// Documents of one mistake each, through the build pass and the pipeline:
// the mistake is named in one line with the document, the element's path
// and its line, and the run leaves the document's folder and the staging
// folder as they were. A misplaced element is a warning of its own that
// --strict makes an error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scenario.h"

using namespace scenario;

namespace {

// A small product, one element a line, so that each mistake has a line of
// its own.
const std::string kDocument =
    "<KALVENSTOKE>\n"
    "  <HEADER>\n"
    "    <NAME>Tool</NAME>\n"
    "    <VERSION>1.0</VERSION>\n"
    "    <PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE>\n"
    "    <UPGRADECODE>{5C3A9E10-7B2D-4E8F-A164-0D2C3B4A5F60}</UPGRADECODE>\n"
    "    <PACKAGECODE>{5D0D94B3-37C1-4D48-9F85-6061AE1D3C57}</PACKAGECODE>\n"
    "  </HEADER>\n"
    "  <INSTALL>\n"
    "    <DIRECTORY>\n"
    "      <LOCALPATH>src</LOCALPATH>\n"
    "      <NAME>Top</NAME>\n"
    "      <FILE><NAME>a.txt</NAME><COMPONENT>Main</COMPONENT><SHORTCUT>DesktopFolder</SHORTCUT></FILE>\n"
    "      <FILE><NAME>b.txt</NAME><COMPONENT>Docs</COMPONENT></FILE>\n"
    "    </DIRECTORY>\n"
    "    <COMPONENT><NAME>Main</NAME><DIRECTORY>src_Top</DIRECTORY>"
    "<GUID>{FE3F378A-9222-4AF1-933A-35B2DD493665}</GUID></COMPONENT>\n"
    "    <COMPONENT><NAME>Docs</NAME><DIRECTORY>src_Top</DIRECTORY>"
    "<GUID>{EB159F2B-0E7B-4DFE-A50E-763B604E3F37}</GUID></COMPONENT>\n"
    "    <FEATURE><NAME>Complete</NAME><LEVEL>1</LEVEL></FEATURE>\n"
    "    <FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>\n"
    "    <FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Docs</COMPONENT></FEATURECOMPONENT>\n"
    "  </INSTALL>\n"
    "</KALVENSTOKE>\n";

// Only the first match is replaced, so `from` must be distinctive enough to hit the intended
// element. A `from` that is no longer in the text fails the test here; otherwise the unchanged
// good document would run as if it held the mistake. The check is an EXPECT because a function
// that returns a value cannot use ASSERT, and the `if` keeps replace() from throwing on npos.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A product folder with the sources of kDocument and a document.
struct Product {
  // The two sources lie where kDocument looks for them, LOCALPATH src and then NAME Top, so a case
  // fails for its own mistake and not for a missing file. The .keep file puts the staging folder
  // in place before the run.
  explicit Product(const std::string& document) {
    WriteFile(folder.dir / "src/Top/a.txt", "a");
    WriteFile(folder.dir / "src/Top/b.txt", "b");
    WriteFile(folder.staging() + "/.keep", "");
    WriteFile(folder.document(), document);
  }
  // The document's folder and the staging folder, for a look before and
  // after a run.
  std::vector<std::string> Entries() const {
    // The "staging/" prefix keeps a staged copy from passing for an entry of the document's folder
    // when two of these lists are compared.
    std::vector<std::string> entries = FolderEntries(folder.dir.path());
    for (const std::string& copy : folder.StagedCopies()) entries.push_back("staging/" + copy);
    return entries;
  }
  ProductFolder folder;
};

// The control for the cases below: each of them changes this one document, so a complaint there
// comes from the change only if there is none here. Each program gets a Product of its own, so
// that the pipeline does not start among the build pass's output.
TEST(DocumentMistakes, TheGoodDocumentBuildsWithoutAWord) {
  Product product(kDocument);
  scenario::Result built = product.folder.BuildPass();
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.err, "");
  Product packed(kDocument);
  scenario::Result run = packed.folder.Pack();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

TEST(DocumentMistakes, EachIsNamedWithItsElementAndLineAndNothingIsWritten) {
  // These strings repeat parts of kDocument, indentation and line end included, and must change
  // along with it. Replaced reports any that no longer match.
  const std::string kNameLine = "    <NAME>Tool</NAME>\n";
  const std::string kCode = "{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}";
  const std::string kProductCodeLine = "    <PRODUCTCODE>" + kCode + "</PRODUCTCODE>\n";
  const std::string kMainGuid = "{FE3F378A-9222-4AF1-933A-35B2DD493665}";
  const std::string kDocsGuid = "{EB159F2B-0E7B-4DFE-A50E-763B604E3F37}";
  // Line numbers count from the first line of kDocument: NAME is on 3, PRODUCTCODE on 5, the Main
  // component on 16 and Docs on 17. A removed element leaves an empty line in its place, and its
  // message has a path but no line. kCode.substr(1, 36) takes the 36 characters between the braces
  // of the 38-character code.
  const struct {
    const char* what;
    std::string document;
    std::string line;  // after "Kalvenstoke: ", and the document's path when it starts with ":"
  } cases[] = {
      {"empty name", Replaced(kDocument, kNameLine, "    <NAME> </NAME>\n"),
       ": /KALVENSTOKE/HEADER/NAME, line 3 \"\": is empty: the product's name is what the installer shows and what "
       "its folders are called"},
      {"missing name", Replaced(kDocument, kNameLine, "\n"),
       ": /KALVENSTOKE/HEADER/NAME \"\": is missing: the product's name is what the installer shows and what its "
       "folders are called"},
      {"version the installer cannot read", Replaced(kDocument, "<VERSION>1.0<", "<VERSION>1.0 beta<"),
       ": /KALVENSTOKE/HEADER/VERSION, line 4 \"1.0 beta\": is no version the installer accepts (one to four fields "
       "of digits, up to 255.255.65535.65535)"},
      {"missing product code", Replaced(kDocument, kProductCodeLine, "\n"),
       ": /KALVENSTOKE/HEADER/PRODUCTCODE \"\": is missing: the product needs its code, a GUID "
       "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"},
      {"product code without braces", Replaced(kDocument, kCode, kCode.substr(1, 36)),
       ": /KALVENSTOKE/HEADER/PRODUCTCODE, line 5 \"" + kCode.substr(1, 36) +
           "\": is no GUID in the installer's form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"},
      {"upgrade code a digit short", Replaced(kDocument, "4A5F60}", "4A5F6}"),
       ": /KALVENSTOKE/HEADER/UPGRADECODE, line 6 \"{5C3A9E10-7B2D-4E8F-A164-0D2C3B4A5F6}\": is no GUID in the "
       "installer's form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"},
      {"package code with a letter past F", Replaced(kDocument, "{5D0D94B3", "{5D0D94G3"),
       ": /KALVENSTOKE/HEADER/PACKAGECODE, line 7 \"{5D0D94G3-37C1-4D48-9F85-6061AE1D3C57}\": is no GUID in the "
       "installer's form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"},
      {"component GUID that is a name", Replaced(kDocument, kMainGuid, "{Main}"),
       ": /KALVENSTOKE/INSTALL/COMPONENT[1]/GUID, line 16 \"{Main}\": is no GUID in the installer's form "
       "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"},
      {"two components of one GUID, case aside",
       Replaced(kDocument, kDocsGuid, "{fe3f378a-9222-4af1-933a-35b2dd493665}"),
       ": /KALVENSTOKE/INSTALL/COMPONENT[2]/GUID, line 17 \"{fe3f378a-9222-4af1-933a-35b2dd493665}\": is the GUID "
       "of /KALVENSTOKE/INSTALL/COMPONENT[1]/GUID, line 16 too: two components of one GUID would be installed and "
       "removed as one"},
      // Found only while staging: the copies made before it go too.
      {"a source file that is missing", Replaced(kDocument, "<NAME>b.txt<", "<NAME>gone.txt<"),
       "cannot stage src/Top/gone.txt: No such file or directory"},
  };
  // Both programs must give the same text for a document. Each run has a fresh Product, so nothing
  // that one leaves can show up in the comparison of the next.
  for (const auto& c : cases) {
    for (bool pipeline : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (pipeline ? ", pipeline" : ", build pass"));
      Product product(c.document);
      // Taken after the constructor has written the sources, the .keep file and the document, so
      // any difference later is the run's doing.
      const std::vector<std::string> before = product.Entries();
      scenario::Result run = pipeline ? product.folder.Pack() : product.folder.BuildPass();
      // The staging failure names the source file and not the document, so its line is used as it
      // stands.
      const std::string line = c.line.starts_with(":") ? product.folder.document() + c.line : c.line;
      EXPECT_EQ(run.status, 1);
      // Equality, not a search: a second message, or a further line after the first, fails the
      // case as well.
      EXPECT_EQ(run.err, "Kalvenstoke: " + line + "\n");
      EXPECT_EQ(product.Entries(), before);
    }
  }
}

TEST(DocumentMistakes, AMisplacedElementIsOneWarningAndAnErrorWhenStrict) {
  const std::string typo =
      Replaced(kDocument, "<SHORTCUT>DesktopFolder</SHORTCUT>", "<SHORTCUTS>DesktopFolder</SHORTCUTS>");
  Product product(typo);
  const std::string warning = "Kalvenstoke: app.xml:13: SHORTCUTS is not an element of FILE; did you mean SHORTCUT?\n";
  // Started in the product's folder with a bare file name, because the warning repeats the path as
  // it was given: "app.xml:13", with no folder before it.
  scenario::Result built = RunProgramIn(product.folder.dir.path(), {BuildDir() + "/kalvenstoke", "/XML", "app.xml"},
                              product.folder.Environment());
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.err, warning);
  EXPECT_TRUE(Exists(product.folder.package()));

  // The empty string stands for the run without the option. It is left out of argv below, since an
  // empty argument would still be passed to the program as one.
  for (const char* strict : {"--strict", ""}) {
    SCOPED_TRACE(strict);
    Product packed(typo);
    std::vector<std::string> argv{BuildDir() + "/kalvenstoke-pack"};
    if (*strict) argv.push_back(strict);
    argv.push_back("app.xml");
    const std::vector<std::string> before = packed.Entries();
    scenario::Result run = RunProgramIn(packed.folder.dir.path(), argv, packed.folder.Environment());
    // The text is the same with and without --strict; only the exit status and what is written
    // differ.
    EXPECT_EQ(run.err, warning);
    if (*strict) {
      EXPECT_EQ(run.status, 1);
      // With --strict the run has to stop before the package and any staged copy appear.
      EXPECT_EQ(packed.Entries(), before);
    } else {
      EXPECT_EQ(run.status, 0);
      EXPECT_TRUE(Exists(packed.folder.package()));
    }
  }
}

}  // namespace
