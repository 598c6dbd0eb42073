// The document's variables (-D NAME=VALUE, ${NAME}) and include files
// (xi:include) through the programs: what they make of a document, and
// each mistake refused with its file and line before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "tests/scenario.h"

using namespace scenario;
namespace fs = std::filesystem;

namespace {

// A product of one file whose header and install tree come from `header`
// and `install`, the texts between the elements.
std::string Document(const std::string& header, const std::string& install, const std::string& rootAttributes = "") {
  return "<?xml version=\"1.0\"?>\n<KALVENSTOKE" + rootAttributes + ">\n<HEADER>\n" + header +
         "\n<VERSION>1.0</VERSION>\n<PRODUCTCODE>" + TestGuid("variables product") + "</PRODUCTCODE>\n<UPGRADECODE>" +
         TestGuid("variables upgrade") + "</UPGRADECODE>\n</HEADER>\n<INSTALL>\n" + install +
         "\n</INSTALL>\n</KALVENSTOKE>\n";
}

// Passed as `rootAttributes`, it binds the xi prefix on the root element. The leading space
// separates it from the tag name.
const char* const kXi = " xmlns:xi=\"http://www.w3.org/2001/XInclude\"";

std::string Tree(const std::string& fileName) {
  return "<DIRECTORY><LOCALPATH>files</LOCALPATH><NAME>Top</NAME><FILE><NAME>" + fileName +
         "</NAME><COMPONENT>Main</COMPONENT></FILE></DIRECTORY>\n"
         "<COMPONENT><NAME>Main</NAME><DIRECTORY>files_Top</DIRECTORY><GUID>" +
         TestGuid("variables component") +
         "</GUID></COMPONENT>\n"
         "<FEATURE><NAME>Complete</NAME><LEVEL>1</LEVEL></FEATURE>\n"
         "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>";
}

// The options go before the document's path. The run starts in the product's folder because the
// tree's LOCALPATH, "files", is relative.
Result Pack(const ProductFolder& product, const std::vector<std::string>& options) {
  std::vector<std::string> argv = {BuildDir() + "/kalvenstoke-pack"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(product.document());
  return RunProgramIn(product.dir.path(), argv, product.Environment());
}

TEST(DocumentVariables, DefinitionsAndIncludesMakeTheSamePackageAsWrittenOut) {
  ProductFolder product;
  fs::create_directories(product.staging());
  WriteFile(product.dir / "files/Top/tool-2.5.txt", "tool");
  // The name on disk really contains ${x}. The escaped form further down has to find this file.
  WriteFile(product.dir / "files/Top/price ${x}.txt", "literal");
  // The include stands for the root element it names, its variables
  // replaced as the including document's are.
  WriteFile(product.dir / "parts/tree.xml", "<INSTALL>" + Tree("tool-${VERSION}.txt") + "</INSTALL>");
  // The header's own VERSION element stays 1.0 while a variable called VERSION is 2.5, which shows
  // that the two have nothing to do with each other. The include takes the place of the INSTALL
  // element, and its href needs a variable replaced before the file can be found.
  WriteFile(product.document(), "<?xml version=\"1.0\"?>\n<KALVENSTOKE" + std::string(kXi) +
                                    ">\n<HEADER><NAME>${PRODUCT} Tools</NAME>"
                                    "<VERSION>1.0</VERSION><PRODUCTCODE>" +
                                    TestGuid("variables product") + "</PRODUCTCODE><UPGRADECODE>" +
                                    TestGuid("variables upgrade") +
                                    "</UPGRADECODE></HEADER>\n"
                                    "<xi:include href=\"${PARTS}/tree.xml\"/>\n</KALVENSTOKE>\n");
  // Both spellings are used, the definition as an argument of its own and joined to -D.
  Result pack = Pack(product, {"-D", "PRODUCT=Acme", "-DVERSION=2.5", "-D", "PARTS=parts"});
  ASSERT_EQ(pack.status, 0) << pack.err;
  EXPECT_EQ(pack.err, "");
  // "${PRODUCT} Tools" becomes "Acme Tools", followed by the header's version, 1.0, and not by the
  // variable's 2.5.
  EXPECT_EQ(FindRow(ExportTable(product.package(), "Property"), "ProductName").at(1), "Acme Tools 1.0");
  // Fatal, because the next line indexes the first row.
  ASSERT_EQ(ExportTable(product.package(), "File").size(), 1u);
  // Column 2 of the File table is FileName, which may hold a short name and the long one together,
  // so the long name is searched for and not compared.
  EXPECT_NE(ExportTable(product.package(), "File")[0][2].find("tool-2.5.txt"), std::string::npos);
  // The check needs the same definitions as the build: without them the document's variables would
  // be undefined.
  Result check = RunProgram({BuildDir() + "/kalvenstoke-pack", "-D", "PRODUCT=Acme", "-D", "VERSION=2.5",
                             "-DPARTS=parts", "--check", product.document()});
  EXPECT_EQ(check.status, 0) << check.err;

  // $${ is a literal ${; the environment is never read.
  WriteFile(product.document(), Document("<NAME>Literal</NAME>", Tree("price $${x}.txt")));
  // No -D is given, so if $${x} were read as a variable the run would fail as undefined.
  Result literal = Pack(product, {});
  ASSERT_EQ(literal.status, 0) << literal.err;
  EXPECT_NE(ExportTable(product.package(), "File")[0][2].find("price ${x}.txt"), std::string::npos);
  WriteFile(product.document(), Document("<NAME>${HOME}</NAME>", Tree("tool-2.5.txt")));
  // HOME is a name commonly set in a process's environment; it still counts as undefined without a
  // -D of that name.
  Result environment = Pack(product, {});
  EXPECT_EQ(environment.status, 1);
  EXPECT_NE(environment.err.find("the variable ${HOME} is not defined"), std::string::npos) << environment.err;
}

TEST(DocumentVariables, MistakesAreRefusedWithTheirFileAndLine) {
  const struct {
    const char* label;
    std::vector<std::string> options;
    std::string document;
    // File names relative to the document's folder, each with its text.
    std::map<std::string, std::string> otherFiles;
    std::string message;  // after "kalvenstoke-pack: " or within the build pass's lines
  } cases[] = {
      {"undefined in a text",
       {},
       Document("<NAME>${NAME}</NAME>", Tree("a.txt")),
       {},
       "app.xml:4: the variable ${NAME} is not defined (define it with -D NAME=VALUE)"},
      {"undefined in an attribute",
       {"-D", "NAME=x"},
       Document("<NAME lang=\"${LANG}\">${NAME}</NAME>", Tree("a.txt")),
       {},
       "app.xml:4: the variable ${LANG} is not defined"},
      {"unterminated", {}, Document("<NAME>${NAME</NAME>", Tree("a.txt")), {}, "app.xml:4: \"${\" starts no variable"},
      {"not a name", {}, Document("<NAME>${1st}</NAME>", Tree("a.txt")), {}, "app.xml:4: \"${\" starts no variable"},
      {"undefined in an include",
       {},
       Document("<NAME>n</NAME>", "<xi:include href=\"tree.xml\"/>", kXi),
       {{"tree.xml", "<INSTALL>\n" + Tree("${FILE}") + "</INSTALL>"}},
       "tree.xml:2: the variable ${FILE} is not defined"},
      {"include missing",
       {},
       Document("<NAME>n</NAME>", "<xi:include href=\"missing.xml\"/>", kXi),
       {},
       "app.xml:10: the include \"missing.xml\" cannot be read: "},
      {"include broken",
       {},
       Document("<NAME>n</NAME>", "<xi:include href=\"broken.xml\"/>", kXi),
       {{"broken.xml", "<INSTALL>\n<DIRECTORY>\n</INSTALL>"}},
       "app.xml:10: the include \"broken.xml\" cannot be read: "},
      {"include of a URL",
       {},
       Document("<NAME>n</NAME>", "<xi:include href=\"http://example.com/a.xml\"/>", kXi),
       {},
       "app.xml:10: an include names a file by a relative path, not a URL: \"http://example.com/a.xml\""},
      {"include absolute",
       {},
       Document("<NAME>n</NAME>", "<xi:include href=\"/etc/passwd\"/>", kXi),
       {},
       "app.xml:10: an include names a file by a relative path, not an absolute one"},
      {"include of text",
       {},
       Document("<NAME>n</NAME>", "<xi:include href=\"a.txt\" parse=\"text\"/>", kXi),
       {{"a.txt", "text"}},
       "app.xml:10: an include reads a whole XML file: its parse attribute is not read"},
      {"include of itself",
       {},
       Document("<NAME>n</NAME>", "<xi:include href=\"app.xml\"/>", kXi),
       {},
       "app.xml:10: the include \"app.xml\" includes the file that includes it"},
      {"nested include in the included file",
       {},
       Document("<NAME>n</NAME>", "<xi:include href=\"a.xml\"/>", kXi),
       {{"a.xml",
         "<INSTALL xmlns:xi=\"http://www.w3.org/2001/XInclude\">\n\n<xi:include "
         "href=\"file:///etc/passwd\"/></INSTALL>"}},
       "a.xml:3: an include names a file by a relative path, not a URL"},
      {"external entity in an include",
       {},
       Document("<NAME>n</NAME>", "<xi:include href=\"entities.xml\"/>", kXi),
       {{"entities.xml",
         "<!DOCTYPE FEATURE [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>\n<FEATURE>&secret;</FEATURE>"}},
       "entities.xml:1:"},
      {"include whose href a variable makes absolute",
       {"-D", "PARTS=/etc"},
       Document("<NAME>n</NAME>", "<xi:include href=\"${PARTS}/tree.xml\"/>", kXi),
       {},
       "app.xml:10: an include names a file by a relative path, not an absolute one: \"/etc/tree.xml\""},
      {"bad -D",
       {"-D", "1x=2"},
       Document("<NAME>n</NAME>", Tree("a.txt")),
       {},
       "-D \"1x=2\" is no definition NAME=VALUE"},
      {"-D without =",
       {"-D", "NAME"},
       Document("<NAME>n</NAME>", Tree("a.txt")),
       {},
       "-D \"NAME\" is no definition NAME=VALUE"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.label);
    ProductFolder product;
    fs::create_directories(product.staging());
    // The file that most of the trees name is present, so that a refusal cannot be put down to a
    // missing source.
    WriteFile(product.dir / "files/Top/a.txt", "a");
    WriteFile(product.document(), each.document);
    for (const auto& [name, text] : each.otherFiles) WriteFile(product.dir / name, text);
    // Stands in for an earlier package. Its text is no valid package, so a run that wrote,
    // replaced or removed it would show in the comparison below.
    WriteFile(product.package(), "previous");
    Result pack = Pack(product, each.options);
    EXPECT_EQ(pack.status, 1);
    // A search, because the message may stand behind a program's prefix or among other lines, and
    // because several cases give only its beginning.
    EXPECT_NE(pack.err.find(each.message), std::string::npos) << pack.err;
    EXPECT_EQ(ReadFile(product.package()), "previous");
    EXPECT_EQ(product.StagedCopies(), std::vector<std::string>{});
    // The schema check reads the document as the build does.
    std::vector<std::string> check = {BuildDir() + "/kalvenstoke-pack"};
    check.insert(check.end(), each.options.begin(), each.options.end());
    check.push_back("--check");
    check.push_back(product.document());
    // --check must refuse the same document with the same message, also for mistakes in the
    // options, which is why they are passed again.
    Result checked = RunProgramIn(product.dir.path(), check);
    EXPECT_EQ(checked.status, 1);
    EXPECT_NE(checked.err.find(each.message), std::string::npos) << checked.err;
  }
}

// An include reaches only files inside the folder of the document the run
// was given, whatever "..", a variable or a link makes of its href; a file
// that an include in a subfolder names with ".." is inside all the same.
TEST(DocumentIncludes, StayInsideTheDocumentsFolder) {
  // The document's folder is project, one level below the temporary folder, so that outside.xml is
  // a real neighbour which ".." can reach.
  TempDir dir;
  const std::string feature = "<FEATURE><NAME>Extra</NAME><LEVEL>1</LEVEL></FEATURE>";
  // The file outside exists and holds the same valid feature as the ones inside, so a refusal can
  // only be about where it lies.
  WriteFile(dir / "outside.xml", feature);
  WriteFile(dir / "project/files/Top/a.txt", "a");
  WriteFile(dir / "project/parts/extra.xml", feature);
  WriteFile(dir / "project/common.xml", feature);
  // The href counts from the folder of the file that holds it: from parts, "../common.xml" is
  // project/common.xml, which is inside.
  WriteFile(dir / "project/parts/nested.xml",
            "<FEATURE xmlns:xi=\"http://www.w3.org/2001/XInclude\"><NAME>Nest</NAME><LEVEL>1</LEVEL>\n"
            "<xi:include href=\"../common.xml\"/></FEATURE>");
  // From parts, two steps up leave project. The include is on the second line of this file, hence
  // escape.xml:2 in the message and not a line of app.xml.
  WriteFile(dir / "project/parts/escape.xml",
            "<FEATURE xmlns:xi=\"http://www.w3.org/2001/XInclude\"><NAME>Nest</NAME><LEVEL>1</LEVEL>\n"
            "<xi:include href=\"../../outside.xml\"/></FEATURE>");
  // Neither href that goes through these links contains "..", so comparing the text of the path
  // would let both pass; only following the links shows where they lead. Link targets are relative
  // to project, where the links are, so "up" is the temporary folder itself.
  fs::create_symlink("../outside.xml", dir / "project/link.xml");
  fs::create_symlink("..", dir / "project/up");
  const struct {
    const char* href;
    const char* message;  // empty: the include is read
  } cases[] = {
      {"parts/extra.xml", ""},
      {"parts/../common.xml", ""},
      {"parts/nested.xml", ""},
      {"../outside.xml", "app.xml:14: the include \"../outside.xml\" lies outside the document's folder"},
      {"parts/../../outside.xml", "app.xml:14: the include \"parts/../../outside.xml\" lies outside"},
      {"link.xml", "app.xml:14: the include \"link.xml\" lies outside"},
      {"up/outside.xml", "app.xml:14: the include \"up/outside.xml\" lies outside"},
      {"parts/escape.xml", "escape.xml:2: the include \"../../outside.xml\" lies outside"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.href);
    WriteFile(dir / "project/app.xml",
              Document("<NAME>n</NAME>", Tree("a.txt") + "\n<xi:include href=\"" + each.href + "\"/>", kXi));
    Result checked = RunProgramIn(dir / "project", {BuildDir() + "/kalvenstoke-pack", "--check", "app.xml"});
    if (std::string(each.message).empty()) {
      EXPECT_EQ(checked.status, 0) << checked.err;
      // An include that is allowed must not cause a warning either.
      EXPECT_EQ(checked.err, "");
    } else {
      EXPECT_EQ(checked.status, 1);
      EXPECT_NE(checked.err.find(each.message), std::string::npos) << checked.err;
      // One line break means one line of output: a refused include is reported once, with no
      // further errors following from it.
      EXPECT_EQ(std::count(checked.err.begin(), checked.err.end(), '\n'), 1) << checked.err;
    }
  }
}

}  // namespace
