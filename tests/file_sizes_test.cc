// The sizes a package states: a file's and a font's File row holds the
// size of the copy staged, whatever the document's SIZE says; a SIZE that
// disagrees is one warning line, a missing one none; and the split over a
// set of cabinets counts the files' real sizes.
#include <gtest/gtest.h>

#include <random>

#include "tests/scenario.h"

using namespace scenario;

namespace {

// One way to state a size for the same 11-byte file. The row decides only whether a warning is
// expected; exit status 0 and a stated size of 11 are expected for every row.
struct StatedSize {
  const char* what;
  const char* sizeElement;  // the whole SIZE element, or none
  bool warns;
};

// The rows are tied to the 11 bytes the test writes. An empty element counts as no SIZE and stays
// silent, while "11abc" must warn although it begins with the right number.
const StatedSize kStatedSizes[] = {
    {"no SIZE", "", false},
    {"the right SIZE", "<SIZE>11</SIZE>", false},
    {"a SIZE too small", "<SIZE>4</SIZE>", true},
    {"a SIZE too large", "<SIZE>1024</SIZE>", true},
    {"an empty SIZE", "<SIZE></SIZE>", false},
    {"a SIZE with letters", "<SIZE>11abc</SIZE>", true},
    {"a negative SIZE", "<SIZE>-11</SIZE>", true},
};

std::string FileDocument(const std::string& sizeElement) {
  return "<KALVENSTOKE><HEADER><NAME>Sizes</NAME><VERSION>1.0</VERSION><PRODUCTCODE>{5B2E8D14-3C7A-4F91-A6D0-8E4B2C1F7A39}</PRODUCTCODE></HEADER><INSTALL>"
         "<DIRECTORY><LOCALPATH>src</LOCALPATH><NAME>Sizes</NAME>\n"
         "<FILE><NAME>read me.txt</NAME>" +
         sizeElement +
         "<COMPONENT>Main</COMPONENT></FILE></DIRECTORY>"
         "<COMPONENT><NAME>Main</NAME><DIRECTORY>SRC_SIZES</DIRECTORY></COMPONENT></INSTALL></KALVENSTOKE>";
}

std::string FontDocument(const std::string& sizeElement) {
  return "<KALVENSTOKE><HEADER><NAME>Sizes</NAME><VERSION>1.0</VERSION><PRODUCTCODE>{5B2E8D14-3C7A-4F91-A6D0-8E4B2C1F7A39}</PRODUCTCODE></HEADER><SUPPORTFILES>\n"
         "<FONT><LOCALPATH>src/Sizes</LOCALPATH><NAME>read me.txt</NAME>" +
         sizeElement + "</FONT></SUPPORTFILES></KALVENSTOKE>";
}

TEST(StatedSizes, TheFileRowHoldsTheStagedCopysSize) {
  struct Kind {
    const char* element;
    std::string (*document)(const std::string&);
  };
  for (const Kind& kind : {Kind{"/KALVENSTOKE/INSTALL/DIRECTORY/FILE[1], line 2", FileDocument},
                           Kind{"/KALVENSTOKE/SUPPORTFILES/FONT[1], line 2", FontDocument}}) {
    for (const StatedSize& stated : kStatedSizes) {
      SCOPED_TRACE(std::string(kind.element) + ", " + stated.what);
      ProductFolder product;
      // The text is 11 bytes long, the space included; changing it means changing the table and
      // the expected "11" too.
      WriteFile(product.dir / "src/Sizes/read me.txt", "eleven byte");
      WriteFile(product.document(), kind.document(stated.sizeElement));
      scenario::Result run = product.BuildPass();
      EXPECT_EQ(run.status, 0) << run.err;
      std::vector<Row> files = ExportTable(product.package(), "File");
      ASSERT_EQ(files.size(), 1u);
      // Index 3 is the FileSize column of the File table.
      EXPECT_EQ(files[0][3], "11");
      if (!stated.warns) {
        EXPECT_EQ(run.err, "");
        continue;
      }
      std::string sizeText = stated.sizeElement;
      // Cuts the 6 characters of the opening tag and the 7 of the closing one: "<SIZE>1024</SIZE>"
      // has 17, so 4 remain, "1024". The row without an element must have left the loop body
      // before this, since substr throws when it starts past the end.
      sizeText = sizeText.substr(6, sizeText.size() - 13);
      EXPECT_EQ(run.err, "Kalvenstoke: " + product.document() + ": " + kind.element + " \"read me.txt\": SIZE \"" +
                             sizeText + "\" is not its size: the file holds 11 bytes, which the package states\n");
    }
  }
}

// Two files that together pass the cabinet limit go into two cabinets,
// though their SIZEs would fit in one.
TEST(StatedSizes, TheCabinetSplitCountsTheRealSizes) {
  ProductFolder product;
  // The fixed seed gives the same bytes in each run, and random bytes hardly compress.
  std::mt19937 random(5);
  for (const char* name : {"a.bin", "b.bin"}) {
    std::string bytes(40000, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    WriteFile(product.dir / (std::string("src/Sizes/") + name), bytes);
  }
  WriteFile(product.document(),
            "<KALVENSTOKE><HEADER><NAME>Sizes</NAME><VERSION>1.0</VERSION><PRODUCTCODE>{5B2E8D14-3C7A-4F91-A6D0-8E4B2C1F7A39}</PRODUCTCODE></HEADER><INSTALL>"
            "<DIRECTORY><LOCALPATH>" +
                (product.dir / "src") +
                "</LOCALPATH><NAME>Sizes</NAME>"
                "<FILE><NAME>a.bin</NAME><SIZE>1</SIZE><COMPONENT>Main</COMPONENT></FILE>"
                "<FILE><NAME>b.bin</NAME><SIZE>1</SIZE><COMPONENT>Main</COMPONENT></FILE></DIRECTORY>"
                "</INSTALL></KALVENSTOKE>");
  // With a limit of 70000, one file of 40000 bytes fits and two, 80000, do not; the stated sizes
  // would add up to 2.
  scenario::Result run = RunKalvenstoke({"/XML", product.document()},
                              {"TMPDIR=" + product.staging(), "KALVENSTOKE_MAX_CABINET_SIZE=70000"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<Row> media = ExportTable(product.package(), "Media");
  ASSERT_EQ(media.size(), 2u);
  // The second field is LastSequence: the first cabinet ends with file 1. The "#" marks a cabinet
  // stored inside the package.
  EXPECT_EQ(media[0], (Row{"1", "1", "", "#app.cab", "", ""}));
  EXPECT_EQ(media[1][3], "#app2.cab");
  std::vector<Row> files = ExportTable(product.package(), "File");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0][3], "40000");
  EXPECT_EQ(files[1][3], "40000");
}

}  // namespace
