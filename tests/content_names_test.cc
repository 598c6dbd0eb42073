// Names and references of the install content that a build must not
// swallow, read back with msiinfo: folders whose Directory keys collide,
// and the document mistakes that a run refuses with one line naming the
// element, the value and the reason. Each test stages into a folder of its
// own through TMPDIR.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "content/directory_keys.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

// A folder of the test's own: the sources under src/Top, the staging folder,
// and the document app.xml beside them.
struct Build : ProductFolder {
  // The key text of a folder below src, as a COMPONENT's DIRECTORY writes it.
  std::string KeyText(const std::string& below) const {
    std::string folder = dir / ("src/" + below);
    return FlattenPath(folder);
  }
  std::string Key(const std::string& below) const { return MakeDirectoryKey(KeyText(below)); }

  // Writes each source file (below src) and the document, whose "%TOP%"
  // stands for the key text of src/Top, and runs the build pass.
  Result Run(std::string install, const std::vector<std::string>& sources, const std::string& supportFiles = "") {
    for (const std::string& source : sources) WriteFile(dir / ("src/" + source), source);
    for (std::size_t at; (at = install.find("%TOP%")) != std::string::npos;) install.replace(at, 5, KeyText("Top"));
    WriteFile(document(),
              "<KALVENSTOKE><HEADER><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE><NAME>Tool</"
              "NAME><VERSION>1</VERSION></HEADER><INSTALL><DIRECTORY><LOCALPATH>" +
                  dir / "src" + "</LOCALPATH><NAME>Top</NAME><SHORTNAME>TOP</SHORTNAME>" + install +
                  "</INSTALL><SUPPORTFILES>" + supportFiles + "</SUPPORTFILES></KALVENSTOKE>");
    return BuildPass();
  }
};

std::string File(const std::string& name, const std::string& component, const std::string& extra = "") {
  return "<FILE><NAME>" + name + "</NAME><COMPONENT>" + component + "</COMPONENT>" + extra + "</FILE>";
}

std::string Directory(const std::string& name, const std::string& content, const std::string& localPath = "") {
  return "<DIRECTORY><LOCALPATH>" + localPath + "</LOCALPATH><NAME>" + name + "</NAME>" + content + "</DIRECTORY>";
}

std::string Component(const std::string& name, const std::string& directory) {
  return "<COMPONENT><NAME>" + name + "</NAME><DIRECTORY>" + directory + "</DIRECTORY><GUID>" + TestGuid(name) +
         "</GUID></COMPONENT>";
}

// Two folders whose flattened paths are alike (a_b/c and a/b_c) both get a
// row: the second with a suffixed key, each with its own files, each
// component installing into the folder that holds its files.
TEST(ContentNames, CollidingFolderKeysGetASuffix) {
  Build build;
  scenario::Result run = build.Run(Directory("a_b", Directory("c", File("one.txt", "First"))) +
                             Directory("a", Directory("b_c", File("two.txt", "second"))) + "</DIRECTORY>" +
                             Component("Second", "%TOP%_a_b_c") + Component("First", "%TOP%_a_b_c"),
                         {"Top/a_b/c/one.txt", "Top/a/b_c/two.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string key = build.Key("Top/a_b/c");
  EXPECT_EQ(run.err, "Kalvenstoke: " + build.document() +
                         ": /KALVENSTOKE/INSTALL/DIRECTORY/DIRECTORY[2]/DIRECTORY[1] \"" + build.dir / "src/Top/a/b_c" +
                         "\": its Directory key " + key + " is that of the folder \"" + build.dir / "src/Top/a_b/c" +
                         "\"; it is keyed " + key + "_2\n");

  auto directories = ExportTable(build.package(), "Directory");
  EXPECT_EQ(FindRow(directories, key), (Row{key, build.Key("Top/a_b"), "c|c"}));
  EXPECT_EQ(FindRow(directories, key + "_2"), (Row{key + "_2", build.Key("Top/a"), "b_c|b_c"}));
  auto components = ExportTable(build.package(), "Component");
  EXPECT_EQ(FindRow(components, "First").at(2), key);
  EXPECT_EQ(FindRow(components, "Second").at(2), key + "_2");
}

// A component's DIRECTORY finds its folder whatever the case of its
// letters, in every script with case: the key text is upper-cased whole.
TEST(ContentNames, ADirectoryTextFindsItsFolderInAnyCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"\xd0\x94\xd0\xbe\xd0\xba\xd1\x83\xd0\xbc\xd0\xb5\xd0\xbd\xd1\x82\xd1\x8b",
       "_\xd0\x94\xd0\x9e\xd0\x9a\xd0\xa3\xd0\x9c\xd0\x95\xd0\x9d\xd0\xa2\xd0\xab"},  // Документы, ДОКУМЕНТЫ
      {"\xd0\x94\xd0\xbe\xd0\xba\xd1\x83\xd0\xbc\xd0\xb5\xd0\xbd\xd1\x82\xd1\x8b",
       "_\xd0\xb4\xd0\xbe\xd0\xba\xd1\x83\xd0\xbc\xd0\xb5\xd0\xbd\xd1\x82\xd1\x8b"},  // документы
      {"\xce\xb1\xcf\x81\xcf\x87\xce\xb5\xce\xaf\xce\xb1",
       "_\xce\x91\xce\xa1\xce\xa7\xce\x95\xce\x8a\xce\x91"},  // αρχεία, ΑΡΧΕΊΑ
      {"\xc3\x89tudes", "_\xc3\xa9TUDES"},                    // Études, éTUDES
      {"docs", "_DOCS"},
  };
  for (const auto& [folder, directoryText] : cases) {
    SCOPED_TRACE(folder);
    Build build;
    scenario::Result run = build.Run(Directory(folder, File("a.txt", "Main")) + "</DIRECTORY>" +
                               Component("Main", "%TOP%" + std::string(directoryText)),
                           {"Top/" + std::string(folder) + "/a.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string key = build.Key("Top/" + std::string(folder));
    EXPECT_EQ(FindRow(ExportTable(build.package(), "Component"), "Main").at(2), key);
    EXPECT_EQ(FindRow(ExportTable(build.package(), "Directory"), key).at(1), build.Key("Top"));
  }
}

// Each bad document is refused with its one line and status 1.
TEST(ContentNames, RefusedDocuments) {
  struct Case {
    const char* what;
    std::string install;  // the top DIRECTORY's content, closed, and what follows it
    std::vector<std::string> sources;
    std::string line;  // after the document's path; %SRC% stands for the sources' folder
    std::string supportFiles = "";
  } cases[] = {
      {"folders that differ only in case",
       Directory("Docs", File("a.txt", "Main")) + Directory("docs", File("b.txt", "Main")) + "</DIRECTORY>" +
           Component("Main", "%TOP%_Docs"),
       {"Top/Docs/a.txt", "Top/docs/b.txt"},
       ": /KALVENSTOKE/INSTALL/DIRECTORY/DIRECTORY[2] \"%SRC%/Top/docs\": Windows holds one folder for it and "
       "\"%SRC%/Top/Docs\" (/KALVENSTOKE/INSTALL/DIRECTORY/DIRECTORY[1]), for folder names compare without case"},
      {"files of one folder that differ only in case",
       File("index.html", "Main") + File("Index.html", "Main") + "</DIRECTORY>" + Component("Main", "%TOP%"),
       {"Top/index.html", "Top/Index.html"},
       ": /KALVENSTOKE/INSTALL/DIRECTORY/FILE[2]/NAME \"Index.html\": Windows holds one file for it and the file of "
       "/KALVENSTOKE/INSTALL/DIRECTORY/FILE[1], for file names compare without case"},
      {"Cyrillic files of one folder that differ only in case",
       File("\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82.txt", "Main") +
           File("\xd0\x9e\xd0\xa2\xd0\xa7\xd0\x81\xd0\xa2.txt", "Main") + "</DIRECTORY>" + Component("Main", "%TOP%"),
       {"Top/\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82.txt", "Top/\xd0\x9e\xd0\xa2\xd0\xa7\xd0\x81\xd0\xa2.txt"},
       ": /KALVENSTOKE/INSTALL/DIRECTORY/FILE[2]/NAME \"\xd0\x9e\xd0\xa2\xd0\xa7\xd0\x81\xd0\xa2.txt\": Windows holds "
       "one file for it and the file of /KALVENSTOKE/INSTALL/DIRECTORY/FILE[1], for file names compare without case"},  // Отчёт.txt, ОТЧЁТ.txt
      {"Greek files of one folder that differ only in case",
       File("\xce\xb1\xcf\x81\xcf\x87\xce\xb5\xce\xaf\xce\xbf", "Main") +
           File("\xce\x91\xce\xa1\xce\xa7\xce\x95\xce\x8a\xce\x9f", "Main") + "</DIRECTORY>" +
           Component("Main", "%TOP%"),
       {"Top/\xce\xb1\xcf\x81\xcf\x87\xce\xb5\xce\xaf\xce\xbf", "Top/\xce\x91\xce\xa1\xce\xa7\xce\x95\xce\x8a\xce\x9f"},
       ": /KALVENSTOKE/INSTALL/DIRECTORY/FILE[2]/NAME \"\xce\x91\xce\xa1\xce\xa7\xce\x95\xce\x8a\xce\x9f\": Windows "
       "holds "
       "one file for it and the file of /KALVENSTOKE/INSTALL/DIRECTORY/FILE[1], for file names compare without case"},  // αρχείο, ΑΡΧΕΊΟ
      {"a file name with a folder in it",
       File("bin/tool.exe", "Main") + "</DIRECTORY>" + Component("Main", "%TOP%"),
       {"Top/bin/tool.exe"},
       ": /KALVENSTOKE/INSTALL/DIRECTORY/FILE[1]/NAME, line 1 \"bin/tool.exe\": a file name cannot hold \"/\""},
      {"a file name with a backslash",
       File("bin\\tool.exe", "Main") + "</DIRECTORY>" + Component("Main", "%TOP%"),
       {},
       ": /KALVENSTOKE/INSTALL/DIRECTORY/FILE[1]/NAME, line 1 \"bin\\tool.exe\": a file name cannot hold \"\\\""},
      {"a file name with a control character",
       File("tab&#9;name", "Main") + "</DIRECTORY>" + Component("Main", "%TOP%"),
       {},
       ": /KALVENSTOKE/INSTALL/DIRECTORY/FILE[1]/NAME, line 1 \"tab\\x09name\": a file name cannot hold the control "
       "character "
       "0x09"},
      {"a file name with a question mark",
       File("what?.txt", "Main") + "</DIRECTORY>" + Component("Main", "%TOP%"),
       {"Top/what?.txt"},
       ": /KALVENSTOKE/INSTALL/DIRECTORY/FILE[1]/NAME, line 1 \"what?.txt\": a file name cannot hold \"?\""},
      {"a file without a component",
       File("a.txt", "") + "</DIRECTORY>",
       {"Top/a.txt"},
       ": /KALVENSTOKE/INSTALL/DIRECTORY/FILE[1] \"a.txt\": the file names no COMPONENT, so nothing would install it"},
      {"a registration script without a component",
       "</DIRECTORY>",
       {"settings.reg"},
       ": /KALVENSTOKE/SUPPORTFILES/REGFILE[1] \"settings.reg\": the registration script names no COMPONENT, so "
       "nothing "
       "would write its values",
       "<REGFILE><LOCALPATH>%SRC%</LOCALPATH><NAME>settings.reg</NAME></REGFILE>"},
      {"a link to a feature the document does not define",
       File("a.txt", "Main") + "</DIRECTORY>" + Component("Main", "%TOP%") +
           "<FEATURE><NAME>Complete</NAME></FEATURE>"
           "<FEATURECOMPONENT><FEATURE>Everything</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>",
       {"Top/a.txt"},
       ": /KALVENSTOKE/INSTALL/FEATURECOMPONENT[1]/FEATURE \"Everything\": the document has no FEATURE of that NAME"},
      {"a link to a component the document does not define",
       File("a.txt", "Main") + "</DIRECTORY>" + Component("Main", "%TOP%") +
           "<FEATURE><NAME>Complete</NAME></FEATURE>"
           "<FEATURECOMPONENT><FEATURE>complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>"
           "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Mian</COMPONENT></FEATURECOMPONENT>",
       {"Top/a.txt"},
       ": /KALVENSTOKE/INSTALL/FEATURECOMPONENT[2]/COMPONENT \"Mian\": the document has no COMPONENT of that NAME"},
      {"a component whose directory does not exist",
       File("a.txt", "Main") + "</DIRECTORY>" + Component("Main", "%TOP%_bin"),
       {"Top/a.txt"},
       ": /KALVENSTOKE/INSTALL/COMPONENT[1]/DIRECTORY \"%TOPTEXT%_bin\": names no directory (a standard folder name, "
       "or a directory's key text: its flattened source folder)"},
      {"a file whose component installs into another folder",
       Directory("bin", File("a.txt", "Bin") + File("tool.exe", "tools")) + "</DIRECTORY>" +
           Component("Bin", "%TOP%_bin") + Component("Tools", "%TOP%"),
       {"Top/bin/a.txt", "Top/bin/tool.exe"},
       ": /KALVENSTOKE/INSTALL/DIRECTORY/DIRECTORY[1]/FILE[2] \"tool.exe\": its COMPONENT Tools installs into "
       "\"%SRC%/Top\" (%TOPKEY%), not into the file's folder \"%SRC%/Top/bin\" (%BINKEY%)"},
      {"a file whose component installs into a standard folder",
       File("a.txt", "Main") + "</DIRECTORY>" + Component("Main", "ProgramFilesFolder"),
       {"Top/a.txt"},
       ": /KALVENSTOKE/INSTALL/DIRECTORY/FILE[1] \"a.txt\": its COMPONENT Main installs into ProgramFilesFolder, not "
       "into the file's folder \"%SRC%/Top\" (%TOPKEY%)"},
      {"components whose names differ only in case",
       File("a.txt", "Main") + "</DIRECTORY>" + Component("Main", "%TOP%") + Component("MAIN", "%TOP%"),
       {"Top/a.txt"},
       ": /KALVENSTOKE/INSTALL/COMPONENT[2]/NAME \"MAIN\": the COMPONENT of /KALVENSTOKE/INSTALL/COMPONENT[1] has the "
       "same NAME, for names compare without blanks and case"},
      {"a shortcut name that no file name can hold",
       File("a.txt", "Main", "<DESCRIPTION>Notes: all</DESCRIPTION><SHORTCUT>DesktopFolder</SHORTCUT>") +
           "</DIRECTORY>" + Component("Main", "%TOP%"),
       {"Top/a.txt"},
       ": /KALVENSTOKE/INSTALL/DIRECTORY/FILE[1]/DESCRIPTION, line 1 \"Notes: all\": a shortcut's name cannot hold "
       "\":\""},
      {"a shortcut without a folder",
       File("a.txt", "Main", "<SHORTCUT>DesktopFolder</SHORTCUT><SHORTCUT></SHORTCUT>") + "</DIRECTORY>" +
           Component("Main", "%TOP%"),
       {"Top/a.txt"},
       ": /KALVENSTOKE/INSTALL/DIRECTORY/FILE[1]/SHORTCUT[2] \"\": a shortcut needs a folder to be placed in"},
      {"a shortcut folder that is neither a standard folder nor a directory",
       File("a.txt", "Main", "<SHORTCUT>Program Group</SHORTCUT>") + "</DIRECTORY>" + Component("Main", "%TOP%"),
       {"Top/a.txt"},
       ": /KALVENSTOKE/INSTALL/DIRECTORY/FILE[1]/SHORTCUT[1] \"Program Group\": names no folder (a standard folder "
       "name, or a directory's key text: its flattened source folder)"},
  };
  for (Case& c : cases) {
    Build build;
    auto substitute = [&](std::string text) {
      for (std::size_t at; (at = text.find("%SRC%")) != std::string::npos;) text.replace(at, 5, build.dir / "src");
      for (std::size_t at; (at = text.find("%TOPTEXT%")) != std::string::npos;)
        text.replace(at, 9, build.KeyText("Top"));
      for (std::size_t at; (at = text.find("%TOPKEY%")) != std::string::npos;) text.replace(at, 8, build.Key("Top"));
      for (std::size_t at; (at = text.find("%BINKEY%")) != std::string::npos;)
        text.replace(at, 8, build.Key("Top/bin"));
      return text;
    };
    // The package of an earlier good run stays as it was.
    const std::string previous = "previous package bytes";
    WriteFile(build.package(), previous);
    scenario::Result run = build.Run(substitute(c.install), c.sources, substitute(c.supportFiles));
    std::string line = substitute(c.line);
    EXPECT_EQ(ReadFile(build.package()), previous) << c.what;
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.err, "Kalvenstoke: " + build.document() + line + "\n") << c.what;
    auto copies = std::distance(std::filesystem::directory_iterator(build.staging()), {});
    // A failed pass removes the copies it staged.
    EXPECT_EQ(copies, 0) << c.what;
  }
}

// Every file under a folder, by its path there, with its bytes; folders
// as themselves.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string path = entry.path().lexically_relative(folder).string();
    entries[path] = entry.is_regular_file() ? ReadFile(entry.path().string()) : "(folder)";
  }
  return entries;
}

std::string Escaped(const std::string& text) {
  std::string escaped;
  for (char c : text) escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
  return escaped;
}

// A product of a few lines whose top folder src/Top holds a.txt, with
// `topContent` after that file and `supportFiles` under SUPPORTFILES.
std::string NamesDocument(const std::string& topContent, const std::string& supportFiles,
                          const std::string& topName = "Top", const std::string& version = "1.0") {
  return "<KALVENSTOKE>\n<HEADER><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE><NAME>Acme</"
         "NAME>\n<VERSION>" +
         version + "</VERSION></HEADER>\n<INSTALL><DIRECTORY><LOCALPATH>src</LOCALPATH>\n<NAME>" + topName +
         "</NAME>\n<FILE><NAME>a.txt</NAME><COMPONENT>Main</COMPONENT></FILE>\n" + topContent +
         "\n</DIRECTORY>\n<COMPONENT><NAME>Main</NAME><DIRECTORY>src_Top</DIRECTORY><GUID>"
         "{FE3F378A-9222-4AF1-933A-35B2DD493665}</GUID></COMPONENT></INSTALL>\n<SUPPORTFILES>\n" +
         supportFiles + "\n</SUPPORTFILES></KALVENSTOKE>\n";
}

// Each kind of name the document gives a file or folder of the target
// machine, with each form Windows reads as a path or device or shortens:
// status 1, one line naming the element, its line and the value, and not
// a byte changed in the run's folder (no package, directive file or staged
// copy; the previous package as it was). The sources the good names name
// exist, so only the bad name can stop the run.
TEST(ContentNames, NamesWindowsReadsAsPathsOrDevicesAreRefused) {
  const std::string device = ", which Windows opens as a device with or without an extension";
  struct Form {
    std::string value;
    std::string fault;
    bool device = false;       // also a short name (8.3), to which only the device rule applies
    bool endsTheName = false;  // its fault is the name's end, which ".lnk" follows in a shortcut's
  };
  // A trailing blank never reaches a name: the document's texts are
  // trimmed, so "a.txt " is the name "a.txt".
  const Form forms[] = {
      {"..", "cannot be \"..\", which Windows reads as the folder above"},
      {"..\\..\\evil", "cannot hold \"\\\""},
      {"x/y", "cannot hold \"/\""},
      {"a.txt.", "cannot end in \".\", which Windows drops", false, true},
      {"aux.txt", "cannot be AUX" + device, true},
      {"CON", "cannot be CON" + device, true},
      {"lpt1", "cannot be LPT1" + device, true},
      {"COM9.log", "cannot be COM9" + device, true},
      {"a:b", "cannot hold \":\""},
      {"<x>", "cannot hold \"<\""},
  };
  enum Applies { kEveryForm, kShortNameForms, kShortcutForms };
  struct Kind {
    const char* what;
    std::string element;  // the element path in the message
    std::string phrase;   // what the message calls the name
    Applies applies;
    std::function<std::string(const std::string& value)> document;
  };
  auto inTop = [](std::string content) {
    return [content](const std::string& value) {
      std::string text = content;
      text.replace(text.find("%V%"), 3, value);
      return NamesDocument(text, "");
    };
  };
  auto inSupport = [](std::string content) {
    return [content](const std::string& value) {
      std::string text = content;
      text.replace(text.find("%V%"), 3, value);
      return NamesDocument("", text);
    };
  };
  const std::string top = "/KALVENSTOKE/INSTALL/DIRECTORY";
  const std::string support = "/KALVENSTOKE/SUPPORTFILES";
  const Kind kinds[] = {
      {"file", top + "/FILE[2]/NAME", "a file name", kEveryForm,
       inTop("<FILE><NAME>%V%</NAME><COMPONENT>Main</COMPONENT></FILE>")},
      {"file's short name", top + "/FILE[2]/SHORTNAME", "a short name", kShortNameForms,
       inTop("<FILE><NAME>b.txt</NAME><SHORTNAME>%V%</SHORTNAME><COMPONENT>Main</COMPONENT></FILE>")},
      {"shortcut", top + "/FILE[2]/DESCRIPTION", "a shortcut's name", kShortcutForms,
       inTop("<FILE><NAME>b.txt</NAME><COMPONENT>Main</COMPONENT><DESCRIPTION>%V%</DESCRIPTION>"
             "<SHORTCUT>DesktopFolder</SHORTCUT></FILE>")},
      {"folder", top + "/DIRECTORY[1]/NAME", "a folder name", kEveryForm,
       inTop("<DIRECTORY><NAME>%V%</NAME><FILE><NAME>c.txt</NAME><COMPONENT>Main</COMPONENT></FILE></DIRECTORY>")},
      {"folder's short name", top + "/DIRECTORY[1]/SHORTNAME", "a short name", kShortNameForms,
       inTop("<DIRECTORY><NAME>bin</NAME><SHORTNAME>%V%</SHORTNAME></DIRECTORY>")},
      {"font", support + "/FONT[1]/NAME", "a file name", kEveryForm,
       inSupport("<FONT><LOCALPATH>in</LOCALPATH><NAME>%V%</NAME></FONT>")},
      {"font's short name", support + "/FONT[1]/SHORTNAME", "a short name", kShortNameForms,
       inSupport("<FONT><LOCALPATH>in</LOCALPATH><NAME>font.ttf</NAME><SHORTNAME>%V%</SHORTNAME></FONT>")},
      {"icon", support + "/ICON[1]/NAME", "a file name", kEveryForm,
       inSupport("<ICON><LOCALPATH>in</LOCALPATH><NAME>%V%</NAME></ICON>")},
      {"license", support + "/LICENSEFILE/NAME", "a file name", kEveryForm,
       inSupport("<LICENSEFILE><LOCALPATH>in</LOCALPATH><NAME>%V%</NAME></LICENSEFILE>")},
      {"launch program", support + "/LAUNCHEXE/NAME", "a file name", kEveryForm,
       inSupport("<LAUNCHEXE><LOCALPATH>in</LOCALPATH><NAME>%V%</NAME></LAUNCHEXE>")},
  };
  for (const Kind& kind : kinds) {
    for (const Form& form : forms) {
      if (kind.applies == kShortNameForms && !form.device) continue;
      if (kind.applies == kShortcutForms && form.endsTheName) continue;
      SCOPED_TRACE(std::string(kind.what) + " " + form.value);
      ProductFolder product;
      for (const char* source : {"src/Top/a.txt", "src/Top/b.txt", "src/Top/bin/x", "in/font.ttf"})
        WriteFile(product.dir / source, source);
      const std::string document = kind.document(Escaped(form.value));
      WriteFile(product.document(), document);
      WriteFile(product.package(), "previous package bytes");
      auto before = Snapshot(product.dir.path());

      scenario::Result run = product.BuildPass();
      std::string text = ">" + Escaped(form.value) + "<";
      int line = 1 + std::count(document.begin(), document.begin() + document.find(text), '\n');
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "Kalvenstoke: " + product.document() + ": " + kind.element + ", line " + std::to_string(line) +
                             " \"" + form.value + "\": " + kind.phrase + " " + form.fault + "\n");
      EXPECT_EQ(Snapshot(product.dir.path()), before);
    }
  }
}

// The top folder, and the program group, are named NAME + " " + VERSION:
// the whole name is what Windows must hold, and a fault of the version's
// names the version.
TEST(ContentNames, TheTopFolderIsCheckedWithItsVersion) {
  struct Case {
    std::string name, version;
    std::string line;  // empty: the build succeeds
  } cases[] = {
      {"a:b", "1.0",
       "/KALVENSTOKE/INSTALL/DIRECTORY/NAME, line 5 \"a:b\": the top folder's name \"a:b 1.0\" cannot hold \":\""},
      {"Top", "1/x",
       "/KALVENSTOKE/HEADER/VERSION, line 3 \"1/x\": is no version the installer accepts (one to four fields of "
       "digits, up to 255.255.65535.65535)"},
      {"CON", "",
       "/KALVENSTOKE/INSTALL/DIRECTORY/NAME, line 5 \"CON\": the top folder's name \"CON\" cannot be CON, which "
       "Windows opens as a device with or without an extension"},
      {"Top", "", ""},  // "Top " is "Top" to Windows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.version);
    ProductFolder product;
    WriteFile(product.dir / ("src/" + c.name + "/a.txt"), "a");
    WriteFile(product.document(), NamesDocument("", "", c.name, c.version));
    scenario::Result run = product.BuildPass();
    if (c.line.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Kalvenstoke: " + product.document() + ": " + c.line + "\n");
    EXPECT_FALSE(Exists(product.package()));
    EXPECT_TRUE(product.StagedCopies().empty());
  }
}

}  // namespace
