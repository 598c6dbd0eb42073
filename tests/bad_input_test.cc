// Bad input, one case a row: what the user sees (status 1 and one line that
// names the file or element and the reason, or a package built from the
// input as data) and what is left on disk (the previous package byte for
// byte, nothing half-written beside it).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "tests/scenario.h"

using namespace scenario;

namespace {

// Product puts this in front of kInstall, so a change here also changes the previous package that
// each case starts from, and not just the rows that name it.
const std::string kHeader =
    "<HEADER><NAME>Acme</NAME><VERSION>1.0</VERSION><PRODUCTCODE>{4E13F808-CE6D-4FF5-82F7-1DA5797AD7D5}"
    "</PRODUCTCODE><MANUFACTURER>Acme Co</MANUFACTURER><PACKAGECODE>{5D0D94B3-37C1-4D48-9F85-6061AE1D3C57}"
    "</PACKAGECODE></HEADER>";

// One file a.txt in src/Top, its component and a feature that holds it; the
// folder is relative, so runs happen in the test's folder.
const std::string kInstall =
    "<INSTALL><DIRECTORY><LOCALPATH>src</LOCALPATH><NAME>Top</NAME><FILE><NAME>a.txt</NAME><COMPONENT>Main"
    "</COMPONENT></FILE></DIRECTORY><COMPONENT><NAME>Main</NAME><DIRECTORY>src_Top</DIRECTORY><GUID>"
    "{FE3F378A-9222-4AF1-933A-35B2DD493665}</GUID></COMPONENT><FEATURE><NAME>Complete</NAME><LEVEL>1</LEVEL>"
    "</FEATURE><FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>"
    "</INSTALL>";

// Both arguments go in as they stand, without escaping, so they must already be well-formed XML.
// Product("") is the document that builds the previous package of each case; the rows add support
// files or a UI block to that same product, so what differs in the outcome comes from the added
// part.
std::string Product(const std::string& supportFiles, const std::string& ui = "") {
  return "<KALVENSTOKE>" + kHeader + kInstall + "<SUPPORTFILES>" + supportFiles + "</SUPPORTFILES>" + ui +
         "<HEADER><NAME>Tool</NAME><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE><NAME>Tool</NAME></"
         "HEADER></KALVENSTOKE>";
}

// The folder is fixed to in/, where the loop and the rows put their inputs: Support("ICON",
// "gone.ico") names in/gone.ico, the path the expected message then quotes. `extra` follows the
// name, for elements that also need a COMPONENT.
std::string Support(const std::string& element, const std::string& name, const std::string& extra = "") {
  return "<" + element + "><LOCALPATH>in</LOCALPATH><NAME>" + name + "</NAME>" + extra + "</" + element + ">";
}

// Gives an empty text for a count of zero or less.
std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Little-endian UTF-16 with its byte order mark: "A" becomes FF FE 41 00. Right for ASCII alone,
// since each char simply gets a zero high byte. The result has 2 + 2n bytes, an even number, which
// the row with an odd number of bytes relies on.
std::string Utf16(const std::string& ascii) {
  std::string bytes = "\xff\xfe";
  // The braces make a string of two chars, the second a NUL; a "\0" literal appended as a C string
  // would add nothing.
  for (char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

// Ends just after the key's line, so a row can append value lines directly and they fall under
// this key.
const std::string kScriptHead = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Acme]\r\n";

// Names the installer's SQL would misread if they reached it as statement text.
const std::string kSqlName = "O'Brien \"Q\" `tick` 100% ; DROP TABLE `File` -- SELECT * FROM Property";

// One row of the table. Whether `line` is empty selects which half of the loop's checks applies:
// `verify` and `warning` are looked at when the run is to succeed, and have no effect in a row
// that expects a refusal.
struct Case {
  const char* what;
  // Written as app.xml after the previous package is built from another document under the same
  // name.
  std::string document;
  // Called without a check for null, so a row that needs no files passes NoInputs; an empty
  // std::function would throw here.
  std::function<void(const TempDir&)> inputs;  // the files the document names, under in/
  std::string line;                            // in the run's message; empty when the run succeeds
  // May be null. Gets the path of app.msi after kalvenstoke-pack has run as well, not just the
  // build pass.
  std::function<void(const std::string& package)> verify = nullptr;
  // The one warning line a run that succeeds gives, in part; empty for none.
  std::string warning = "";
};

// For rows that need nothing beyond what the loop lays out: src/Top/a.txt and the folder in/dir. A
// name such as in/gone.reg is missing simply because nobody writes it.
void NoInputs(const TempDir&) {}

// Runs the build pass in `dir` over app.xml, the staging folder its own.
Result BuildPass(const TempDir& dir) {
  // Running inside `dir` makes the relative LOCALPATHs src and in resolve there, and keeps the
  // paths in messages short and the same on each run. The staging folder has to exist before this
  // call; the loop makes it.
  return RunProgramIn(dir.path(), {BuildDir() + "/kalvenstoke", "/XML", dir / "app.xml"},
                      {"TMPDIR=" + dir / "staging"});
}

// Names in the test's folder that mark a half-written output. The first two marks count anywhere
// in a name, the third at its start: app.msi.partial is reported, app.ddf is not.
std::vector<std::string> Beside(const TempDir& dir) {
  std::vector<std::string> found;
  for (const std::string& name : FolderEntries(dir.path()))
    if (name.find(".unfinished-") != std::string::npos || name.find(".partial") != std::string::npos ||
        name.starts_with(".gsf-save-"))
      found.push_back(name);
  return found;
}

// Each case runs in a fresh folder: a good document is built first, then the row's inputs and
// document replace it and the build runs again. A refused run must leave the first package as it
// was; an accepted one goes on through kalvenstoke-pack, and the row's own check reads the result.
TEST(BadInput, EachIsNamedAndLeavesThePreviousPackage) {
  // The fourth text of a row is the expected refusal; where it is "", the run must succeed.
  // Positions in messages follow from the document: in the first row the text is 13 + 8 = 21
  // characters long, so the fault is reported at column 22, just past its end.
  const Case cases[] = {
      {"a malformed document", "<KALVENSTOKE><HEADER>", NoInputs, "app.xml:1:22: Premature end of data in tag HEADER"},
      {"an external entity naming /etc/passwd",
       "<!DOCTYPE KALVENSTOKE [<!ENTITY pw SYSTEM "
       "\"file:///etc/passwd\">]>\n<KALVENSTOKE><HEADER><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</"
       "PRODUCTCODE><NAME>&pw;</NAME>"
       "</HEADER></KALVENSTOKE>",
       NoInputs,
       "the entity 'pw' is declared external (SYSTEM \"file:///etc/passwd\"): only entities defined in the document "
       "itself are read"},
      {"a billion laughs",
       [] {
         // Ten entities, l0 to l9, each after the first made of ten references to the one before:
         // l1 stands for 30 characters, l2 for 300, l9 for 3,000,000,000. None refers to itself;
         // the expected wording is the parser's answer to the expansion.
         std::string dtd = "<!DOCTYPE KALVENSTOKE [<!ENTITY l0 \"lol\">";
         for (int i = 1; i < 10; ++i)
           dtd += "<!ENTITY l" + std::to_string(i) + " \"" + Repeat("&l" + std::to_string(i - 1) + ";", 10) + "\">";
         return dtd +
                "]><KALVENSTOKE><HEADER><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE><NAME>&l9;</"
                "NAME></HEADER></KALVENSTOKE>";
       }(),
       NoInputs, "Detected an entity reference loop"},
      {"a document of 100 MB",
       "<KALVENSTOKE>" + kHeader + "<PAD>" + std::string(100'000'000, 'x') +
           "</PAD><HEADER><NAME>Tool</NAME><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</"
           "PRODUCTCODE><NAME>Tool</NAME></HEADER></KALVENSTOKE>",
       NoInputs, "a text is longer than the 10000000 bytes that the parser reads of one text"},
      {"DIRECTORY elements 10,000 deep",
       "<KALVENSTOKE><INSTALL>" + Repeat("<DIRECTORY><NAME>d</NAME>", 10000) + Repeat("</DIRECTORY>", 10000) +
           "</INSTALL><HEADER><NAME>Tool</NAME><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</"
           "PRODUCTCODE><NAME>Tool</NAME></HEADER></KALVENSTOKE>",
       NoInputs, "elements nest deeper than the 256 levels that the parser reads"},
      {"FEATURE elements 10,000 deep",
       "<KALVENSTOKE><INSTALL>" + Repeat("<FEATURE><NAME>f</NAME>", 10000) + Repeat("</FEATURE>", 10000) +
           "</INSTALL><HEADER><NAME>Tool</NAME><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</"
           "PRODUCTCODE><NAME>Tool</NAME></HEADER></KALVENSTOKE>",
       NoInputs, "elements nest deeper than the 256 levels that the parser reads"},
      {"names that hold quotes, backquotes, % and SQL words, as data",
       "<KALVENSTOKE><HEADER><NAME>" + kSqlName +
           "</NAME><VERSION>1.0</VERSION><PRODUCTCODE>{4E13F808-CE6D-4FF5-82F7-1DA5797AD7D5}</PRODUCTCODE>"
           "<MANUFACTURER>M</MANUFACTURER><PACKAGECODE>{5D0D94B3-37C1-4D48-9F85-6061AE1D3C57}</PACKAGECODE>"
           "</HEADER><INSTALL><DIRECTORY><LOCALPATH>src</LOCALPATH><NAME>Top</NAME><FILE><NAME>it's `a` 100%.txt"
           "</NAME><COMPONENT>Main</COMPONENT></FILE></DIRECTORY><COMPONENT><NAME>Main</NAME><DIRECTORY>src_Top"
           "</DIRECTORY><GUID>{FE3F378A-9222-4AF1-933A-35B2DD493665}</GUID></COMPONENT><FEATURE><NAME>Complete</NAME>"
           "<TITLE>line one\nline two ' OR 1=1 --</TITLE><LEVEL>1</LEVEL></FEATURE><FEATURECOMPONENT><FEATURE>"
           "Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT></INSTALL></KALVENSTOKE>",
       [](const TempDir& dir) { WriteFile(dir / "src/Top/it's `a` 100%.txt", "data"); }, "",
       [](const std::string& package) {
         // The product's name is shown with its version.
         EXPECT_EQ(FindRow(ExportTable(package, "Property"), "ProductName").at(1), kSqlName + " 1.0");
         std::vector<Row> files = ExportTable(package, "File");
         // An assertion rather than an expectation, since the next line indexes the first row. It
         // leaves this lambda, not the whole test.
         ASSERT_EQ(files.size(), 1u);
         // The FileName column can hold a short name and the long one parted by "|", so the long
         // name is searched for instead of compared with the whole field.
         EXPECT_NE(files[0].at(2).find("it's `a` 100%.txt"), std::string::npos) << files[0].at(2);
         // msiinfo writes the line break as it is, so the row spans two lines.
         scenario::Result feature = RunProgram({"msiinfo", "export", package, "Feature"});
         // The tabs on both sides are the column separators, so the match covers the title as a
         // whole field, with nothing cut off or added.
         EXPECT_NE(feature.out.find("\tline one\nline two ' OR 1=1 --\t"), std::string::npos) << feature.out;
       }},
      {"a registration script of 0 bytes", Product(Support("REGFILE", "empty.reg", "<COMPONENT>Main</COMPONENT>")),
       [](const TempDir& dir) { WriteFile(dir / "in/empty.reg", ""); },
       "in/empty.reg: the registration script is no registry editor export"},
      {"a registration script of an odd number of bytes: the last one is dropped",
       Product(Support("REGFILE", "odd.reg", "<COMPONENT>Main</COMPONENT>")),
       [](const TempDir& dir) { WriteFile(dir / "in/odd.reg", Utf16(kScriptHead + "\"Odd\"=\"yes\"\r\n") + "\x01"); },
       "",
       [](const std::string& package) {
         std::vector<Row> rows = ExportTable(package, "Registry");
         // Column 4 of the Registry table is the value. Finding "yes" shows that the stray byte
         // after the last line cost none of the text before it.
         EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.at(4) == "yes"; }));
       }},
      {"a registration script of 50 MB", Product(Support("REGFILE", "big.reg", "<COMPONENT>Main</COMPONENT>")),
       [](const TempDir& dir) {
         std::string text = kScriptHead + "\"First\"=\"1\"\r\n";
         // 2 + 97 + 2 = 101 characters a line. The loop below stops at the first length of
         // 25,000,000 or more, and Utf16 doubles that to about 50 MB.
         const std::string comment = "; " + std::string(97, 'c') + "\r\n";
         while (text.size() < 25'000'000) text += comment;
         // One value before the filler and one after it: finding both shows that the script was
         // read to its end.
         WriteFile(dir / "in/big.reg", Utf16(text + "\"Last\"=\"2\"\r\n"));
       },
       "",
       [](const std::string& package) {
         std::vector<Row> rows = ExportTable(package, "Registry");
         // Counts over the whole table, so a further row whose value is "1" or "2" would fail this
         // too.
         EXPECT_EQ(
             std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.at(4) == "1" || r.at(4) == "2"; }), 2);
       }},
      {"a registration script of invalid UTF-16 (lone surrogates)",
       Product(Support("REGFILE", "bad.reg", "<COMPONENT>Main</COMPONENT>")),
       [](const TempDir& dir) {
         // The bytes are D800, "A" and DC00 in little-endian order. The "A" keeps the two
         // surrogates apart; side by side they would form a valid pair. The length 6 is given
         // because the text holds NULs, and substr(2) drops the second byte order mark, which
         // would otherwise stand in mid-text.
         WriteFile(dir / "in/bad.reg", Utf16(kScriptHead + "\"Bad\"=\"") + std::string("\x00\xd8\x41\x00\x00\xdc", 6) +
                                           Utf16("\"\r\n").substr(2));
       },
       "app.msi: the text of in/bad.reg was left out, since the package's code page (Windows-1252) cannot hold it"},
      // A license of any length builds (see LicenseTextScenario); plain
      // text that is not UTF-8 cannot be shown as written.
      {"a plain-text license that is not UTF-8", Product(Support("LICENSEFILE", "license.txt")),
       [](const TempDir& dir) {
         // 2,000 lines of 100 bytes, line break included, put the bad byte at offset 200000, the
         // number in the expected message.
         WriteFile(dir / "in/license.txt", Repeat(std::string(99, 'w') + "\n", 2'000) + "\xFF");
       },
       "in/license.txt: the license file cannot be shown: it is not UTF-8 text (byte 0xFF at offset 200000); save it "
       "as UTF-8 or as RTF"},
      {"a custom dialog of 1,000 controls",
       Product(
           "", "<UI><DIALOG><NAME>Many</NAME><COMPONENT>Main</COMPONENT>" +
                   [] {
                     std::string controls;
                     for (int i = 0; i < 1000; ++i)
                       controls +=
                           "<CONTROL><NAME>c" + std::to_string(i) + "</NAME><TYPE>Edit</TYPE><TEXT>t</TEXT></CONTROL>";
                     return controls;
                   }() +
                   "</DIALOG></UI>"),
       NoInputs, "",
       [](const std::string& package) {
         // They continue on pages of their own, every one of them kept.
         std::vector<Row> controls = ExportTable(package, "Control");
         // A set, so a name that occurs on several pages counts once: 1,000 entries mean that c0
         // to c999 are all there. Columns 0 and 1 are the dialog and the control; the "c" filter
         // leaves out controls the pages have of their own under other names.
         std::set<std::string> kept;
         for (const Row& r : controls)
           if ((r.at(0) == "Many" || r.at(0).starts_with("Many_")) && r.at(1).starts_with("c")) kept.insert(r.at(1));
         EXPECT_EQ(kept.size(), 1000u);
       },
       "\"Many\": its controls do not fit one page; they continue on 111 more pages (Many_2 to Many_112)"},
      // Every input file the document names that cannot be read ends the run.
      {"an install file that is a folder",
       "<KALVENSTOKE>" + kHeader +
           "<INSTALL><DIRECTORY><LOCALPATH>src</LOCALPATH><NAME>Top</NAME><FILE><NAME>sub</NAME><COMPONENT>Main"
           "</COMPONENT></FILE></DIRECTORY><COMPONENT><NAME>Main</NAME><DIRECTORY>src_Top</DIRECTORY></COMPONENT>"
           "</INSTALL><HEADER><NAME>Tool</NAME><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</"
           "PRODUCTCODE><NAME>Tool</NAME></HEADER></KALVENSTOKE>",
       [](const TempDir& dir) { std::filesystem::create_directories(dir / "src/Top/sub"); },
       "cannot stage src/Top/sub: is a folder"},
      {"a registration script that is a folder", Product(Support("REGFILE", "dir", "<COMPONENT>Main</COMPONENT>")),
       NoInputs, "in/dir: the registration script cannot be read (is a folder)"},
      {"a registration script that is missing", Product(Support("REGFILE", "gone.reg", "<COMPONENT>Main</COMPONENT>")),
       NoInputs, "in/gone.reg: the registration script cannot be read (No such file or directory)"},
      {"a license file that is a folder", Product(Support("LICENSEFILE", "dir")), NoInputs,
       "in/dir: the license file cannot be read (is a folder)"},
      {"a license file that is missing", Product(Support("LICENSEFILE", "gone.txt")), NoInputs,
       "in/gone.txt: the license file cannot be read (No such file or directory)"},
      {"a launch program that is a folder", Product(Support("LAUNCHEXE", "dir")), NoInputs,
       "in/dir: the launch program cannot be read (is a folder)"},
      {"a launch program that is missing", Product(Support("LAUNCHEXE", "gone.exe")), NoInputs,
       "in/gone.exe: the launch program cannot be read (No such file or directory)"},
      {"an icon that is a folder", Product(Support("ICON", "dir")), NoInputs,
       "cannot read the icon in/dir: is a folder"},
      {"an icon that is missing", Product(Support("ICON", "gone.ico")), NoInputs,
       "cannot read the icon in/gone.ico: No such file or directory"},
      {"a font that is a folder", Product(Support("FONT", "dir")), NoInputs, "cannot stage in/dir: is a folder"},
      {"a font that is missing", Product(Support("FONT", "gone.ttf")), NoInputs,
       "cannot stage in/gone.ttf: No such file or directory"},
      // Removing a component removes its folder and the empty ones below it.
      {"a component in the root of the target drive",
       "<KALVENSTOKE>" + kHeader + kInstall.substr(0, kInstall.size() - std::string("</INSTALL>").size()) +
           "<COMPONENT><NAME>Root</NAME><DIRECTORY>TargetDir</DIRECTORY></COMPONENT></INSTALL><HEADER><NAME>Tool</"
           "NAME><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE><NAME>Tool</NAME></HEADER></"
           "KALVENSTOKE>",
       NoInputs, "/KALVENSTOKE/INSTALL/COMPONENT[2]/DIRECTORY \"TargetDir\": is the root of the target drive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // Makes the folder that BuildPass names as TMPDIR.
    WriteFile(dir / "staging/.keep", "");
    WriteFile(dir / "src/Top/a.txt", "a");
    // The folder that the rows with the name "dir" offer where a file is expected.
    std::filesystem::create_directories(dir / "in/dir");
    WriteFile(dir / "app.xml", Product(""));
    scenario::Result previous = BuildPass(dir);
    // Without a previous package the later checks mean nothing, so a failure here ends the test,
    // remaining cases included.
    ASSERT_EQ(previous.status, 0) << previous.err;
    const std::string previousBytes = ReadFile(dir / "app.msi");
    // Takes away the first build's directive file, so that the next run cannot pick it up. No
    // error if there is none.
    std::filesystem::remove(dir / "app.ddf");

    // Only now, so that a row's files cannot disturb the build of the previous package.
    c.inputs(dir);
    // The same name as before, so the output is app.msi again and a run that wrote too early would
    // damage the previous package.
    WriteFile(dir / "app.xml", c.document);
    scenario::Result run = BuildPass(dir);
    // Checked for refused and accepted documents alike.
    EXPECT_EQ(Beside(dir), std::vector<std::string>{});
    if (c.line.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      // Shared by the build pass and the whole pipeline, which must both give the same warning, or
      // nothing at all on stderr.
      auto expectWarning = [&](const std::string& err) {
        if (c.warning.empty()) {
          EXPECT_EQ(err, "");
          return;
        }
        // rfind from position 0 can match at the start alone, so this is a test for a prefix.
        EXPECT_EQ(err.rfind("Kalvenstoke: warning: ", 0), 0u) << err;
        EXPECT_NE(err.find(c.warning), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      };
      expectWarning(run.err);
      // The whole pipeline makes the package and checks it.
      Result packed =
          RunProgramIn(dir.path(), {BuildDir() + "/kalvenstoke-pack", dir / "app.xml"}, {"TMPDIR=" + dir / "staging"});
      EXPECT_EQ(packed.status, 0) << packed.err;
      expectWarning(packed.err);
      if (c.verify) c.verify(dir / "app.msi");
      // The checks below are for refusals: they expect the previous package, which an accepted
      // document has replaced by now.
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("Kalvenstoke: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err.substr(0, 600);
    // One line, or the loading line and the parser's account of the fault.
    EXPECT_LE(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err.substr(0, 600);
    // Compared inside EXPECT_TRUE so that a failure does not print two whole packages.
    EXPECT_TRUE(ReadFile(dir / "app.msi") == previousBytes);
    // An entry of /etc/passwd begins this way; it must not reach the package through the external
    // entity.
    EXPECT_EQ(ReadFile(dir / "app.msi").find("root:"), std::string::npos);
  }
}

// The cabinet maker's directive file with a line of 100,000 characters: a
// path no file has, or a name longer than a cabinet holds; no cabinet is
// left.
TEST(BadInput, DirectiveLineOf100000Characters) {
  TempDir dir;
  WriteFile(dir / "a.txt", "a");
  const std::string head =
      ".OPTION EXPLICIT\r\n.Set CabinetName1=app.cab\r\n.Set DiskDirectoryTemplate=" + dir.path() + "\r\n";
  const std::string longText(100'000, 'n');
  struct {
    std::string fileLine, message;
  } cases[] = {
      {"\"" + dir / Repeat("d/", 50'000) + "a.txt\"", "app.ddf:4: cannot read"},
      {"\"" + dir / "a.txt\" " + longText,
       "app.ddf:4: the name in the cabinet \"" + longText.substr(0, 40) +
           "...\" is 100000 bytes long, more than the 255 that a cabinet holds of a name\n"},
      {"; " + longText + "\r\n\"" + dir / "a.txt\" " + std::string(256, 'n'), "app.ddf:5: the name in the cabinet"},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "app.ddf", head + c.fileLine + "\r\n");
    scenario::Result run = RunProgram({BuildDir() + "/makecab", "/F", dir / "app.ddf"});
    EXPECT_EQ(run.status, 1);
    // Cuts stderr to the length of the expected text, so a message may go on after it; the second
    // case ends in a line break and so fixes its whole line.
    EXPECT_EQ(run.err.substr(0, std::string("makecab: " + dir / c.message).size()), "makecab: " + dir / c.message);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    // The cases share one folder, so this holds only while no run before it succeeds; the accepted
    // name is therefore tried after the loop.
    EXPECT_FALSE(Exists(dir / "app.cab"));
  }
  // The longest name a cabinet holds is taken.
  WriteFile(dir / "app.ddf", head + "\"" + dir / "a.txt\" " + std::string(255, 'n') + "\r\n");
  scenario::Result made = RunProgram({BuildDir() + "/makecab", "/F", dir / "app.ddf"});
  EXPECT_EQ(made.status, 0) << made.err;
  // A separate program reads the cabinet, so the name of 255 bytes is shown to be stored in a form
  // that others can list.
  scenario::Result listed = RunProgram({"cabextract", "-l", dir / "app.cab"});
  EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
}

}  // namespace
