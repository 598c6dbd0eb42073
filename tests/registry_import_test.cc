// Build passes over documents with registration scripts (refused ones, the
// values' types and texts, deletions), and the Registry row writers inside
// one pass (file references, the product's own value for dialog controls,
// keys already taken), read back with msiinfo export.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <random>

#include "builder/package_builder.h"
#include "tests/scenario.h"

using namespace scenario;
using namespace std::string_literals;

namespace {

// Feeds registration scripts to the package builder and compares what comes out with exact
// expectations. The helpers put together a small XML document that names one or more scripts; a
// test writes both into a temporary folder, runs the builder and looks at its exit status, its
// error text and the rows exported from the app.msi beside the document. Rows are compared as
// sorted lists, since the database keeps no order. The last test instead calls CPackageBuilder in
// this process, to mix rows from a script with rows written directly.
std::string RegfileDocument(const std::string& folder, const std::string& name) {
  return "<KALVENSTOKE><SUPPORTFILES><REGFILE><LOCALPATH>" + folder + "</LOCALPATH><NAME>" + name +
         "</NAME><COMPONENT>Kalvenstoke "
         "Registry</COMPONENT></REGFILE></SUPPORTFILES><HEADER><NAME>Tool</"
         "NAME><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE><NAME>Tool</NAME></HEADER></"
         "KALVENSTOKE>";
}

// Ties a script's file name to the component that its rows will carry, which lets a test tell the
// rows of two scripts apart.
struct Regfile {
  std::string name;
  std::string component;
};

// Keeps the order of the vector as the order of the REGFILE elements, on which the suffixes of
// equal row keys depend. The texts go in unescaped, so names with & or < would break the document.
std::string RegfilesDocument(const std::string& folder, const std::vector<Regfile>& regfiles) {
  std::string document = "<KALVENSTOKE><SUPPORTFILES>";
  for (const Regfile& regfile : regfiles)
    document += "<REGFILE><LOCALPATH>" + folder + "</LOCALPATH><NAME>" + regfile.name + "</NAME><COMPONENT>" +
                regfile.component + "</COMPONENT></REGFILE>";
  return document +
         "</SUPPORTFILES><HEADER><NAME>Tool</NAME><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</"
         "PRODUCTCODE><NAME>Tool</NAME></HEADER></KALVENSTOKE>";
}

// The registry editor's own form of an export: UTF-16LE with its
// byte-order mark and CR LF line ends.
std::string EditorExport(const std::u16string& text) {
  // Built from a literal without zero bytes; the zero high bytes are added one character at a
  // time, so none cuts the string short.
  std::string bytes = "\xFF\xFE";
  auto unit = [&](char16_t u) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  };
  for (char16_t u : text) {
    // Takes text with bare line feeds; one that already had CR LF would get a second CR.
    if (u == u'\n') unit(u'\r');
    unit(u);
  }
  return bytes;
}

// The rows equal, in whatever order the database keeps them.
void ExpectRowsInAnyOrder(std::vector<Row> rows, std::vector<Row> expected) {
  // Both lists are taken by value, so the caller's stay unsorted. A row that occurs twice must
  // occur twice on both sides.
  std::sort(rows.begin(), rows.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(rows, expected);
}

// Builds the document of a script and answers its Registry rows.
std::vector<Row> ImportScript(const TempDir& dir, const std::string& scriptBytes) {
  // Precondition for callers: the script has to pass without any message, as an error text that is
  // not empty counts as a failure. The component "Kalvenstoke Registry" of the document comes back
  // in the rows as KalvenstokeRegistry, without its blank.
  WriteFile(dir / "tool.reg", scriptBytes);
  WriteFile(dir / "app.xml", RegfileDocument(dir.path(), "tool.reg"));
  scenario::Result run = RunKalvenstoke({"/XML", dir / "app.xml"});
  // EXPECT, not ASSERT: the ASSERT macros return without a value and so do not compile in a
  // function that answers one.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return ExportTable(dir / "app.msi", "Registry");
}

// One pass per script, as the registry editor and people write them; each
// arrives as Registry rows in the installer's notation.
TEST(RegistryImport, ScriptsArriveInInstallerNotation) {
  const std::string tool = R"(SOFTWARE\Acme\Tool)";
  const std::string settings = R"(Software\Acme\Tool\Settings)";
  // A row holds its key, root, key path, value name, value and component. The roots are 0 for
  // HKEY_CLASSES_ROOT, 1 for HKEY_CURRENT_USER and 2 for HKEY_LOCAL_MACHINE. The key is the
  // value's name without blanks, or Default for a nameless value, with a suffix where it is taken:
  // "Tool Path" gives ToolPath, the second default value Default_2.
  struct Case {
    const char* what;
    std::string script;
    std::vector<Row> rows;
  } cases[] = {
      {"one value under one key",
       "Windows Registry Editor Version 5.00\r\n\r\n"
       "[HKEY_LOCAL_MACHINE\\Software\\Acme\\Tool]\r\n"
       "\"InstallDir\"=\"[INSTALLDIR]\"\r\n",
       {{"InstallDir", "2", R"(Software\Acme\Tool)", "InstallDir", "[INSTALLDIR]", "KalvenstokeRegistry"}}},
      {"an editor export of several keys",
       EditorExport(uR"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Acme\Tool]
@="Acme Tool"
"InstallDir"="C:\\Program Files\\Acme\\Tool\\"
"Greeting"="say \"grüß dich\""
"Tag"="#1 choice"
"Count"=dword:0000001f
"Blob"=hex:01,02,0a,ff
"DataPath"=hex(2):25,00,50,00,52,00,4f,00,47,00,52,00,41,00,4d,00,46,00,49,00,4c,00,45,00,53,00,25,00,\
  5c,00,41,00,63,00,6d,00,65,00,00,00
"Servers"=hex(7):61,00,6c,00,70,00,68,00,61,00,00,00,62,00,65,00,74,00,61,00,00,00,00,00

[HKEY_CURRENT_USER\Software\Acme\Tool\Settings]
@="defaults"
"Tool Path"="[INSTALLDIR]tool.exe"
"Obsolete"=-
"Version"="1.0"

[-HKEY_CURRENT_USER\Software\Acme\Legacy]
"Dropped"="with its key"

[HKEY_CLASSES_ROOT\.acme]
"Version"="2"
)"),
       {
           {"Default", "2", tool, "", "Acme Tool", "KalvenstokeRegistry"},
           {"InstallDir", "2", tool, "InstallDir", R"(C:\Program Files\Acme\Tool\)", "KalvenstokeRegistry"},
           {"Greeting", "2", tool, "Greeting", "say \"gr\xC3\xBC\xC3\x9F dich\"", "KalvenstokeRegistry"},
           {"Tag", "2", tool, "Tag", "##1 choice", "KalvenstokeRegistry"},
           {"Count", "2", tool, "Count", "#31", "KalvenstokeRegistry"},
           {"Blob", "2", tool, "Blob", "#x01020aff", "KalvenstokeRegistry"},
           {"DataPath", "2", tool, "DataPath", R"(#%%PROGRAMFILES%\Acme)", "KalvenstokeRegistry"},
           {"Servers", "2", tool, "Servers", "alpha[~]beta", "KalvenstokeRegistry"},
           {"Default_2", "1", settings, "", "defaults", "KalvenstokeRegistry"},
           {"ToolPath", "1", settings, "Tool Path", "[INSTALLDIR]tool.exe", "KalvenstokeRegistry"},
           {"Version", "1", settings, "Version", "1.0", "KalvenstokeRegistry"},
           {"Version_2", "0", ".acme", "Version", "2", "KalvenstokeRegistry"},
       }},
      {"a REGEDIT4 file of 8-bit text",
       "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Acme]\r\n"
       "\"Owner\"=\"M\xFCller\"\r\n"   // Windows-1252
       "\"City\"=\"K\xC3\xB6ln\"\r\n"  // UTF-8
       "\"Temp\"=hex(2):25,54,45,4d,50,25,5c,e9,00\r\n"
       "\"Mode\"=dword:00000002\r\n",
       {{"Owner", "1", R"(Software\Acme)", "Owner", "M\xC3\xBCller", "KalvenstokeRegistry"},
        {"City", "1", R"(Software\Acme)", "City", "K\xC3\xB6ln", "KalvenstokeRegistry"},
        {"Temp", "1", R"(Software\Acme)", "Temp", "#%%TEMP%\\\xC3\xA9", "KalvenstokeRegistry"},
        {"Mode", "1", R"(Software\Acme)", "Mode", "#2", "KalvenstokeRegistry"}}},
      {"short and lower-case root names, doubled backslashes",
       "REGEDIT4\n[HKLM\\Software\\A]\n\"Tool Path\"=\"C:\\\\Tools\\\\bin\"\n"
       "[hkey_current_user\\Software\\B]\n\"Other\"=\"\\\\\\\\server\\\\share\"\n",
       {{"ToolPath", "2", R"(Software\A)", "Tool Path", R"(C:\Tools\bin)", "KalvenstokeRegistry"},
        {"Other", "1", R"(Software\B)", "Other", R"(\\server\share)", "KalvenstokeRegistry"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ExpectRowsInAnyOrder(ImportScript(dir, c.script), c.rows);
  }
}

// The header decides whether a script is taken. The files cover both accepted headers, random
// bytes, a missing header, a lone byte-order mark and a wrong version number.
TEST(RegistryImport, EveryEditorExportIsImportedAnythingElseIsRefused) {
  TempDir dir;
  // Both good scripts write "Version" below Software\Acme, though under different roots, so their
  // row keys collide and the order of import shows.
  WriteFile(dir / "first.reg", EditorExport(u"Windows Registry Editor Version 5.00\n\n"
                                            u"[HKEY_CURRENT_USER\\Software\\Acme]\n\"Version\"=\"1\"\n"));
  WriteFile(dir / "second.reg", "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Acme]\r\n\"Version\"=\"2\"\r\n@=\"x\"\r\n");
  // With a fixed seed the generator gives the same 4096 bytes on each run and platform, so a
  // failure can be repeated.
  std::mt19937 random(14);
  std::string noise;
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>(random() & 0xFF);
  WriteFile(dir / "noise.reg", noise);
  WriteFile(dir / "headless.reg", "[HKEY_CURRENT_USER\\Software\\Acme]\r\n\"Version\"=\"3\"\r\n");
  WriteFile(dir / "bom-only.reg", "\xFF\xFE");
  WriteFile(dir / "other-header.reg",
            "Windows Registry Editor Version 4.00\r\n[HKEY_CURRENT_USER\\X]\r\n\"A\"=\"1\"\r\n");
  // The whole line that a refused script causes, with its full path, as the document gives the
  // folder as an absolute LOCALPATH.
  auto refusal = [&](const std::string& name) {
    return "Kalvenstoke: " + dir / name +
           ": the registration script is no registry editor export (its first line is not \"Windows Registry "
           "Editor Version 5.00\" or \"REGEDIT4\")\n";
  };
  const Row first = {"Version", "1", R"(Software\Acme)", "Version", "1", "Prefs"};
  const Row second = {"Version_2", "2", R"(Software\Acme)", "Version", "2", "Machine"};
  const Row secondDefault = {"Default", "2", R"(Software\Acme)", "", "x", "Machine"};
  // One refused script fails the run even between two good ones. With two refused scripts both
  // lines are expected, in document order, so the check does not end at the first.
  const struct {
    std::vector<Regfile> regfiles;
    int status;
    std::string err;
    std::vector<Row> rows;  // of a run that succeeds
  } cases[] = {
      {{{"first.reg", "Prefs"}, {"second.reg", "Machine"}}, 0, "", {first, second, secondDefault}},
      // In document order: the later script's equal names get the suffixes.
      {{{"second.reg", "Machine"}, {"first.reg", "Prefs"}},
       0,
       "",
       {{"Version", "2", R"(Software\Acme)", "Version", "2", "Machine"},
        secondDefault,
        {"Version_2", "1", R"(Software\Acme)", "Version", "1", "Prefs"}}},
      {{{"noise.reg", "Prefs"}}, 1, refusal("noise.reg"), {}},
      {{{"first.reg", "Prefs"}, {"headless.reg", "Prefs"}, {"second.reg", "Machine"}}, 1, refusal("headless.reg"), {}},
      {{{"bom-only.reg", "Prefs"}}, 1, refusal("bom-only.reg"), {}},
      {{{"other-header.reg", "Prefs"}, {"noise.reg", "Prefs"}},
       1,
       refusal("other-header.reg") + refusal("noise.reg"),
       {}},
  };
  for (const auto& c : cases) {
    // The cases share one folder; without this a package of an earlier case could pass for the
    // result of this one. Removing a file that is not there is no error.
    std::filesystem::remove(dir / "app.msi");
    WriteFile(dir / "app.xml", RegfilesDocument(dir.path(), c.regfiles));
    scenario::Result run = RunKalvenstoke({"/XML", dir / "app.xml"});
    // The last script's name serves as the label of the case.
    EXPECT_EQ(run.status, c.status) << c.regfiles.back().name;
    EXPECT_EQ(run.err, c.err);
    // The rows are read only after a run that should succeed; a refused one has no package here.
    if (c.status == 0) ExpectRowsInAnyOrder(ExportTable(dir / "app.msi", "Registry"), c.rows);
  }
}

// Every file below `folder` with its bytes, the folders as "<folder>", but
// for the run's own output: the directive file and the staged copies.
std::map<std::string, std::string> BesideTheRunsOutput(const std::string& folder) {
  // Maps each path to its content, so that comparing two such maps finds added, missing and
  // changed files at once. The package is part of it, which is how a test sees that the previous
  // one stayed byte for byte.
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // The rest keeps its leading slash, as the folder is given without one at its end: "/app.ddf".
    std::string name = entry.path().string().substr(folder.size());
    // Only what lies below staging is left out. The folder "/staging" itself stays in the map, so
    // its loss would be noticed.
    if (name == "/app.ddf" || name.starts_with("/staging/")) continue;
    entries[name] = entry.is_regular_file() ? ReadFile(entry.path()) : "<folder>";
  }
  return entries;
}

// A script whose package would change other keys or values than it names
// fails the build pass with one line naming the script, its line and what
// is refused; the previous package stays, nothing else changes, and the
// staging folder holds only the run's own copies.
TEST(RegistryImport, RefusedScriptsFailThePassAndChangeNothing) {
  const std::string nul = " holds a NUL character, where the installer's text would end";
  const std::string noRoot =
      " is none that the installer writes: HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS (or "
      "HKCR, HKCU, HKLM, HKU)";
  const std::string header = "Windows Registry Editor Version 5.00\n\n";
  const std::string acme = "[HKEY_CURRENT_USER\\Software\\Acme]\n\"Kept\"=\"1\"\n";
  const struct {
    const char* what;
    std::string script;
    std::string message;  // after "Kalvenstoke: <script>, "
  } cases[] = {
      {"a NUL in a deleted key's path, UTF-16",
       EditorExport(u"Windows Registry Editor Version 5.00\n\n[-HKEY_CURRENT_USER\\Software\\" +
                    std::u16string(1, u'\0') + u"Acme\\App]\n"),
       R"(line 3: the key path "Software\\0Acme\App")" + nul},
      {"a NUL in a value name, REGEDIT4", "REGEDIT4\r\n[HKCU\\Software\\Acme]\r\n\"Ver\0sion\"=\"1\"\r\n"s,
       R"(line 3: the value name "Ver\0sion")" + nul},
      {"a misspelt root",
       EditorExport(u"Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Acme]\n"
                    u"\"Kept\"=\"1\"\n[-HKEY_CURENT_USER\\Software\\Acme\\Old]\n"),
       R"(line 5: the root key "HKEY_CURENT_USER")" + noRoot},
      {"HKEY_CURRENT_CONFIG", "REGEDIT4\n[HKEY_CURRENT_CONFIG\\Software\\Acme]\n\"A\"=\"1\"\n",
       R"(line 2: the root key "HKEY_CURRENT_CONFIG")" + noRoot},
      {"a root with a trailing blank", "REGEDIT4\n[-HKEY_CURRENT_USER \\Software\\Acme]\n",
       R"(line 2: the root key "HKEY_CURRENT_USER ")" + noRoot},
      {"an empty root", "REGEDIT4\n[-\\Software\\Acme]\n", R"(line 2: the root key "")" + noRoot},
      {"a deletion of a root", "REGEDIT4\n[-HKEY_CURRENT_USER\\]\n",
       R"(line 2: the deletion of "HKEY_CURRENT_USER\" would delete a whole root key)"},
      {"a deletion of an ancestor through . and ..", "REGEDIT4\n[-HKEY_CURRENT_USER\\Software\\Acme\\..]\n",
       R"(line 2: the key path "Software\Acme\.." holds the key name "..", so the registry may read it as another key)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so the first pass below starts without a package.
    TempDir dir;
    WriteFile(dir / "src/Top/a.txt", "a");
    std::filesystem::create_directories(dir / "staging");
    WriteFile(dir / "good.reg",
              EditorExport(u"Windows Registry Editor Version 5.00\n\n[HKCU\\Software\\Acme]\n\"A\"=\"1\"\n"));
    // A file to be staged, so that the refused pass may leave copies in the staging folder, whose
    // names are checked at the end.
    const std::string install =
        "<INSTALL><DIRECTORY><LOCALPATH>src</LOCALPATH><NAME>Top</NAME><FILE><NAME>a.txt</NAME><COMPONENT>Main"
        "</COMPONENT></FILE></DIRECTORY><COMPONENT><NAME>Main</NAME><DIRECTORY>src_Top</DIRECTORY></COMPONENT>"
        "</INSTALL>";
    auto document = [&](const std::string& scripts) {
      return "<KALVENSTOKE>" + install + "<SUPPORTFILES>" + scripts +
             "</SUPPORTFILES><HEADER><NAME>Tool</NAME><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</"
             "PRODUCTCODE><NAME>Tool</NAME></HEADER></KALVENSTOKE>";
    };
    // With LOCALPATH "." and the run started inside the folder, the message names the script as
    // ./bad.reg.
    auto regfile = [](const std::string& name) {
      return "<REGFILE><LOCALPATH>.</LOCALPATH><NAME>" + name + "</NAME><COMPONENT>Main</COMPONENT></REGFILE>";
    };
    // Runs with the test's own staging folder as TMPDIR, once for the previous package and once
    // for the refused script.
    auto pass = [&] {
      return RunProgramIn(dir.path(), {BuildDir() + "/kalvenstoke", "/XML", "app.xml"}, {"TMPDIR=" + dir / "staging"});
    };
    WriteFile(dir / "app.xml", document(regfile("good.reg")));
    scenario::Result previous = pass();
    ASSERT_EQ(previous.status, 0) << previous.err;
    // Makes sure that the package to be preserved really holds the good script's one value.
    ASSERT_EQ(ExportTable(dir / "app.msi", "Registry").size(), 1u);
    // Empties the folder after the first pass, so that the entries checked at the end come from
    // the refused pass alone.
    for (const std::string& staged : FolderEntries(dir / "staging"))
      std::filesystem::remove(dir / ("staging/" + staged));

    // The good script first: a refused one fails the pass all the same.
    WriteFile(dir / "bad.reg", c.script);
    WriteFile(dir / "app.xml", document(regfile("good.reg") + regfile("bad.reg")));
    // Taken after bad.reg and the new document are written, as these would otherwise count as
    // changes made by the run.
    const auto before = BesideTheRunsOutput(dir.path());
    scenario::Result run = pass();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Kalvenstoke: ./bad.reg, " + c.message + "\n");
    // Compared inside EXPECT_TRUE, so a failure does not print both maps with the bytes of the
    // whole package, as EXPECT_EQ would.
    EXPECT_TRUE(BesideTheRunsOutput(dir.path()) == before);
    for (const std::string& staged : FolderEntries(dir / "staging"))
      EXPECT_TRUE(staged.starts_with("_") && staged.ends_with(".___")) << staged;
  }
}

// Rows of RemoveRegistry have no value column: key, root, key path, name, component. The name "-"
// stands for the whole key with all below it, and an empty name for the default value.
TEST(RegistryImport, DeletionsBecomeRemoveRegistryRows) {
  const std::string header = "Windows Registry Editor Version 5.00\r\n\r\n";
  const std::string acme = "[HKEY_CURRENT_USER\\Software\\Acme]\r\n";
  // The key of a row for a whole registry key comes from the last part of its path: "Legacy Tool"
  // gives LegacyTool, and ".acme" gives _.acme, as an identifier may not start with a period.
  // Brackets in a value's name are left out of the row key and escaped in the name column. Names
  // match without regard to case: "twice"=- takes back "Twice"="1" above it, while "Twice"="2"
  // below it stays.
  const struct {
    std::string script;
    std::vector<Row> removals;
    std::vector<Row> values;
  } cases[] = {
      {acme + "\"Obsolete\"=-\r\n@=-\r\n\"Old Name\"=-\r\n\"[old one]\"=-\r\n",
       {{"Obsolete", "1", R"(Software\Acme)", "Obsolete", "Regs"},
        {"Default", "1", R"(Software\Acme)", "", "Regs"},
        {"OldName", "1", R"(Software\Acme)", "Old Name", "Regs"},
        {"oldone", "1", R"(Software\Acme)", R"([\[]old one[\]])", "Regs"}},
       {}},
      {"[-HKEY_LOCAL_MACHINE\\Software\\Acme\\Legacy Tool]\r\n\"Ignored\"=\"1\"\r\n"
       "[-HKEY_CLASSES_ROOT\\.acme]\r\n[-HKEY_CURRENT_USER\\Software\\Acme\\Legacy Tool]\r\n",
       {{"LegacyTool", "2", R"(Software\Acme\Legacy Tool)", "-", "Regs"},
        {"_.acme", "0", ".acme", "-", "Regs"},
        {"LegacyTool_2", "1", R"(Software\Acme\Legacy Tool)", "-", "Regs"}},
       {}},
      // A deletion takes back what was written above it; what is written
      // after it stays, as the installer removes before it writes.
      {acme + "\"Kept\"=\"1\"\r\n\"Twice\"=\"1\"\r\n\"twice\"=-\r\n\"Twice\"=\"2\"\r\n" +
           "[HKEY_CURRENT_USER\\Software\\Acme\\Sub]\r\n\"Inner\"=\"1\"\r\n" +
           "[-HKEY_CURRENT_USER\\Software\\Acme\\Sub]\r\n",
       {{"twice", "1", R"(Software\Acme)", "twice", "Regs"}, {"Sub", "1", R"(Software\Acme\Sub)", "-", "Regs"}},
       {{"Kept", "1", R"(Software\Acme)", "Kept", "1", "Regs"},
        {"Twice", "1", R"(Software\Acme)", "Twice", "2", "Regs"}}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir / "tool.reg", header + c.script);
    WriteFile(dir / "app.xml", RegfilesDocument(dir.path(), {{"tool.reg", "Regs"}}));
    scenario::Result run = RunKalvenstoke({"/XML", dir / "app.xml"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Both tables are compared in each case, so a deletion that also left a Registry row, or a
    // value that vanished, would fail.
    ExpectRowsInAnyOrder(ExportTable(dir / "app.msi", "RemoveRegistry"), c.removals);
    ExpectRowsInAnyOrder(ExportTable(dir / "app.msi", "Registry"), c.values);
  }
}

// One value for each script, so the single row and the warning can only come from that line.
TEST(RegistryImport, ValuesArriveAsTheEditorMeantThem) {
  const std::string kept = " of Software\\Acme has the type ";
  // Brackets that form no reference are escaped, [ as [\[] and ] as [\]]. So [%1] and [a b] become
  // text, while [INSTALLDIR], [%TEMP] and [~] pass unchanged. A reference to an unknown file
  // becomes empty, without a warning. The bytes 2a,00,00,00 of hex(4) are read low byte first and
  // give #42; types stored as binary keep their bytes in order, so hex(5) gives #x00000001. An
  // empty binary value has a form of its own, and a list that starts with an empty string gets [~]
  // at both ends.
  const struct {
    std::string valueLine;
    std::string value;
    std::string warning;  // after "Kalvenstoke: <script>: the value "
  } cases[] = {
      {R"("V"="[ViewFolder(\"%l\", %I, %S)]")", R"([\[]ViewFolder("%l", %I, %S)[\]])", ""},
      {R"("V"="[open(\"%1\")] [%1] [a b] x]y")", R"([\[]open("%1")[\]] [\[]%1[\]] [\[]a b[\]] x[\]]y)", ""},
      {R"("V"="[INSTALLDIR] [!app.exe] [$Main] [%TEMP] [\\[] [~]")",
       R"([INSTALLDIR] [!app.exe] [$Main] [%TEMP] [\[] [~])", ""},
      {R"("V"="[#app.exe]")", "", ""},  // the document has no such file
      {"\"V\"=hex(1):5b,00,78,00,20,00,5d,00,00,00", R"([\[]x [\]])", ""},
      {"\"V\"=hex(4):2a,00,00,00", "#42", ""},
      {"\"V\"=hex(7):61,00,00,00,00,00,62,00,00,00,00,00", "a[~][~]b", ""},
      {"\"V\"=hex(7):00,00,62,00,00,00,00,00", "[~][~]b[~]", ""},
      {"\"V\"=hex:", R"(#x[\[]~[\]])", ""},
      {"\"V\"=hex(b):01,00,00,00,00,00,00,00", "#x0100000000000000", "\"V\"" + kept + "hex(b)"},
      {"\"V\"=hex(0):", R"(#x[\[]~[\]])", "\"V\"" + kept + "hex(0)"},
      {"@=hex(5):00,00,00,01", "#x00000001", "@" + kept + "hex(5)"},
      {"\"V\"=hex(ffff0003):ab", "#xab", "\"V\"" + kept + "hex(ffff0003)"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir / "tool.reg", "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Acme]\r\n" +
                                    c.valueLine + "\r\n");
    WriteFile(dir / "app.xml", RegfilesDocument(dir.path(), {{"tool.reg", "Regs"}}));
    scenario::Result run = RunKalvenstoke({"/XML", dir / "app.xml"});
    EXPECT_EQ(run.status, 0) << c.valueLine;
    // With no warning in the case the error text must be empty, so an unexpected message fails
    // too.
    EXPECT_EQ(run.err, c.warning.empty() ? ""
                                         : "Kalvenstoke: " + dir / "tool.reg" + ": the value " + c.warning +
                                               ", which the installer cannot write; it is stored as binary\n")
        << c.valueLine;
    auto rows = ExportTable(dir / "app.msi", "Registry");
    // Has to stop the case before the first row is read, as the list could be empty.
    ASSERT_EQ(rows.size(), 1u) << c.valueLine;
    // Column 4 is the value, after key, root, key path and name.
    EXPECT_EQ(rows[0].at(4), c.value) << c.valueLine;
  }
}

// A script names files by their long names, the package by the keys that staging gives them. The
// test has one file in the top folder and one in a subfolder, whose name has a blank, and expects
// references to both to be rewritten.
TEST(RegistryImport, FileReferencesNameTheWalksFileKeys) {
  TempDir dir;
  std::filesystem::create_directories(dir / "staging");
  WriteFile(dir / "src/My App/app.exe", "program");
  WriteFile(dir / "src/My App/bin/Read Me.txt", "text");
  // The quotes are escaped twice, for C++ and for the script. The file reads
  // "Command"="\"[#app.exe]\" --help [#Read Me.txt]", and the value itself has plain quotes around
  // the first reference.
  WriteFile(dir / "tool.reg",
            "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Acme]\n"
            "\"Command\"=\"\\\"[#app.exe]\\\" --help [#Read Me.txt]\"\n"
            "\"Helper\"=\"[#missing.dll]\"\n");
  WriteFile(dir / "app.xml",
            "<KALVENSTOKE><INSTALL><DIRECTORY><LOCALPATH>" + dir / "src" +
                "</LOCALPATH><NAME>My App</NAME><SHORTNAME>MYAPP</SHORTNAME>"
                "<FILE><NAME>app.exe</NAME><SHORTNAME>APP.EXE</SHORTNAME><COMPONENT>Main</COMPONENT></FILE>"
                "<DIRECTORY><NAME>bin</NAME><SHORTNAME>BIN</SHORTNAME><FILE><NAME>Read Me.txt</NAME>"
                "<SHORTNAME>README.TXT</SHORTNAME><COMPONENT>Main</COMPONENT></FILE></DIRECTORY>"
                "</DIRECTORY></INSTALL><SUPPORTFILES><REGFILE><LOCALPATH>" +
                dir.path() +
                "</LOCALPATH><NAME>tool.reg</NAME><COMPONENT>Main</COMPONENT></REGFILE>"
                "</SUPPORTFILES><HEADER><NAME>Tool</NAME><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</"
                "PRODUCTCODE><NAME>Tool</NAME></HEADER></KALVENSTOKE>");
  scenario::Result run = RunKalvenstoke({"/XML", dir / "app.xml"}, {"TMPDIR=" + dir / "staging"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The keys count the files in document order: app.exe is the first, _0000001.___, and Read
  // Me.txt the second. The file missing.dll is in no folder of the document, so "Helper" keeps its
  // row but with an empty value.
  ExpectRowsInAnyOrder(
      ExportTable(dir / "app.msi", "Registry"),
      {{"Command", "2", R"(Software\Acme)", "Command", R"("[#_0000001.___]" --help [#_0000002.___])", "Main"},
       {"Helper", "2", R"(Software\Acme)", "Helper", "", "Main"}});
}

// Each of the 3000 keys has a default value and a "Version", so two names collide 3000 times each
// and every row but the first of each name needs a suffix.
TEST(RegistryImport, ThousandsOfDefaultValuesAllArrive) {
  TempDir dir;
  std::string script = "REGEDIT4\n";
  const int keys = 3000;
  // Counts from 1 so that the suffix equals the number of the key: K1 takes Default without a
  // suffix, K2 takes Default_2 and K3000 takes Default_3000.
  for (int i = 1; i <= keys; ++i)
    script += "[HKEY_CURRENT_USER\\Software\\Acme\\K" + std::to_string(i) + "]\n@=\"v" + std::to_string(i) +
              "\"\n\"Version\"=\"" + std::to_string(i) + "\"\n";
  auto rows = ImportScript(dir, script);
  // 2 times 3000 rows, 6000 in all: one lost to a key already taken would show in the count.
  EXPECT_EQ(rows.size(), 2u * keys);
  EXPECT_EQ(FindRow(rows, "Default"), (Row{"Default", "1", R"(Software\Acme\K1)", "", "v1", "KalvenstokeRegistry"}));
  EXPECT_EQ(FindRow(rows, "Default_3000"),
            (Row{"Default_3000", "1", R"(Software\Acme\K3000)", "", "v3000", "KalvenstokeRegistry"}));
  EXPECT_EQ(FindRow(rows, "Version_1500"),
            (Row{"Version_1500", "1", R"(Software\Acme\K1500)", "Version", "1500", "KalvenstokeRegistry"}));
}

// Tells a script with nothing to import, which succeeds, from one that cannot be read, which fails
// the run with a line giving the cause.
TEST(RegistryImport, WithoutAScriptNoRows) {
  TempDir dir;
  // The value stands before any key heading, so it belongs to no key. It is passed over without an
  // error.
  WriteFile(dir / "nokey.reg", "REGEDIT4\r\n\"A\"=\"1\"\r\n");
  // A folder under a script's name exists, so it gets a message of its own instead of the one for
  // a missing file.
  std::filesystem::create_directories(dir / "folder.reg");
  const struct {
    std::string document;
    int status;
    std::string err;
  } cases[] = {
      {"<KALVENSTOKE><SUPPORTFILES/><HEADER><NAME>Tool</NAME><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}"
       "</PRODUCTCODE></HEADER></KALVENSTOKE>",
       0, ""},
      {RegfileDocument(dir.path(), "nokey.reg"), 0, ""},
      {RegfileDocument(dir.path(), "missing.reg"), 1,
       "Kalvenstoke: " + dir / "missing.reg" +
           ": the registration script cannot be read (No such file or directory)\n"},
      {RegfileDocument(dir.path(), "folder.reg"), 1,
       "Kalvenstoke: " + dir / "folder.reg" + ": the registration script cannot be read (is a folder)\n"},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "app.xml", c.document);
    scenario::Result run = RunKalvenstoke({"/XML", dir / "app.xml"});
    EXPECT_EQ(run.status, c.status) << c.document;
    EXPECT_EQ(run.err, c.err);
    // The package stays in the folder from case to case, so it is also there after the runs that
    // fail.
    EXPECT_TRUE(Exists(dir / "app.msi"));
    EXPECT_TRUE(ExportTable(dir / "app.msi", "Registry").empty()) << c.document;
  }
}

// Works on the builder directly because the order of the writers matters here: a product value
// first, then the script, then two more product values. Each finds keys that an earlier one has
// taken.
TEST(RegistryRows, ProductValueFileReferencesAndTakenKeys) {
  TempDir dir;
  WriteFile(dir / "tool.reg",
            "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Acme]\n"
            "\"Command\"=\"[#app.exe] --start\"\n"
            "\"Helper\"=\"[#missing.dll]--quiet\"\n"
            "\"Title\"=\"[ProductName]\"\n"
            "\"UserName\"=\"from the script\"\n");
  WriteFile(
      dir / "app.xml",
      "<KALVENSTOKE><SUPPORTFILES><REGFILE><LOCALPATH>" + dir.path() +
          "</LOCALPATH><NAME>tool.reg</NAME><COMPONENT>Main Files</COMPONENT>"
          "</REGFILE></SUPPORTFILES><HEADER><NAME>Tool</NAME><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</"
          "PRODUCTCODE><NAME>Tool</NAME></HEADER></KALVENSTOKE>");
  // Each value scans the table, or, within a ProductValueKeys scope (the
  // dialogs' step), the keys read once: the same rows either way.
  for (bool readOnce : {false, true}) {
    CPackageBuilder builder;
    ASSERT_TRUE(builder.Open(dir / "app.xml", /*createPackage=*/true));
    // Maps a file's name to its key in the package: [#app.exe] turns into [#F0001], and
    // missing.dll, which is not in it, into nothing.
    const FileKeyTable fileKeys = {{"app.exe", "F0001"}};
    // A row already in the table keeps its key; the script's value of that
    // name takes the next free one.
    builder.InsertProductRegistryValue("User Name", "[KalvenstokeUser Name] [#app.exe]", "Dialog Part", fileKeys);
    // The path selects the REGFILE elements to import. An empty answer means that there is nothing
    // to report.
    EXPECT_EQ(builder.ImportRegistrationScript(fileKeys, "/KALVENSTOKE/SUPPORTFILES/REGFILE"), "");
    {
      // The optional lets the scope exist in one round and not in the other with the same calls
      // inside. It ends at the closing brace, before the builder commits and closes.
      std::optional<CPackageBuilder::ProductValueKeys> keys;
      if (readOnce) keys.emplace(builder);
      // A product value whose key is taken (a dialog's value after the
      // script's) takes the next free one too; the first row stays.
      builder.InsertProductRegistryValue("Command", "later", "Dialog Part");
      // The same name once more: the key that the call before has just taken must count as well,
      // in the keys read once too, or both rows would claim Command_2.
      builder.InsertProductRegistryValue("Command", "again", "New Part");
    }
    // The rows can be exported only once they are committed and the database is closed.
    builder.CommitAndClose();
    EXPECT_FALSE(builder.failed());
  }
  auto rows = ExportTable(dir / "app.msi", "Registry");
  // The properties stay in the path as references, which the installer fills in with the maker's
  // and the product's names.
  const std::string product = R"(SOFTWARE\[Manufacturer]\[ProductName])";
  // The script's "Command" comes before the two product values, so these get _2 and _3. "User
  // Name" loses its blank and takes UserName first, which leaves UserName_2 to the script. The
  // blank inside [KalvenstokeUser Name] does not make it plain text here: a product value keeps
  // the reference, while a script's [a b] would be escaped. Components lose their blanks as well,
  // so "Dialog Part" becomes DialogPart.
  const std::vector<Row> expected = {
      {"UserName", "1", product, "UserName", "[KalvenstokeUser Name] [#F0001]", "DialogPart"},
      {"Command", "2", R"(Software\Acme)", "Command", "[#F0001] --start", "MainFiles"},
      {"Helper", "2", R"(Software\Acme)", "Helper", "--quiet", "MainFiles"},
      {"Title", "2", R"(Software\Acme)", "Title", "[ProductName]", "MainFiles"},
      {"UserName_2", "2", R"(Software\Acme)", "UserName", "from the script", "MainFiles"},
      {"Command_2", "1", product, "Command", "later", "DialogPart"},
      {"Command_3", "1", product, "Command", "again", "NewPart"},
  };
  ExpectRowsInAnyOrder(rows, expected);
}

}  // namespace
