// Build passes over install trees, read back with msiinfo: Directory, File,
// Shortcut, RemoveFile, SelfReg and Media rows, the staged copies and the
// cabinet directive file. Each test stages into a folder of its own through
// TMPDIR.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/text.h"
#include "content/directory_keys.h"
#include "content/file_staging.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

const char kHeaderLines[] =
    ".OPTION EXPLICIT\r\n"
    "\r\n"
    ".Set CabinetName1=%CABINET%\r\n"
    ".Set DiskDirectoryTemplate=%FOLDER%\r\n"
    ".Set CompressionType=MSZIP\r\n"
    ".Set Cabinet=on\r\n"
    ".Set Compress=on\r\n"
    ".Set MaxDiskSize=0\r\n"
    "\r\n";

std::string DirectiveHeader(const std::string& cabinet, const std::string& folder) {
  std::string text = kHeaderLines;
  text.replace(text.find("%CABINET%"), 9, cabinet);
  text.replace(text.find("%FOLDER%"), 8, folder);
  return text;
}

std::string Document(const std::string& version, const std::string& install) {
  return "<?xml version=\"1.0\" "
         "encoding=\"UTF-8\"?>\n<KALVENSTOKE><HEADER><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</"
         "PRODUCTCODE><NAME>My App</NAME><VERSION>" +
         version + "</VERSION></HEADER>\n<INSTALL>" + install + "</INSTALL></KALVENSTOKE>\n";
}

// A folder of the test's own, with the staged copies' names and directive
// lines.
struct Build : ProductFolder {
  Result Run(const std::string& document) { return BuildPass(document); }
  std::string Staged(int n) const { return staging() + "/" + FormatStagedName(n); }
  std::string Line(int n) const { return Quote(Staged(n)) + "\r\n"; }
};

TEST(InstallContent, DirectoryRowsOfTheWorkedExample) {
  Build build;
  WriteFile(build.dir / "my setup.xml", Document("2.1", R"(
    <DIRECTORY><LOCALPATH>/srv/work/src</LOCALPATH><NAME>My App</NAME><SHORTNAME>MYAPP</SHORTNAME>
      <DIRECTORY><NAME>bin</NAME><SHORTNAME>BIN</SHORTNAME></DIRECTORY>
      <DIRECTORY><NAME>My Docs</NAME><SHORTNAME>MYDOCS</SHORTNAME></DIRECTORY>
      <DIRECTORY><LOCALPATH>extra</LOCALPATH><NAME>res</NAME><SHORTNAME>RES</SHORTNAME></DIRECTORY>
    </DIRECTORY>)"));
  scenario::Result run = build.Run(build.dir / "my setup.xml");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");

  std::string package = build.dir / "my setup.msi";
  auto directories = ExportTable(package, "Directory");
  // The public INSTALLDIR holds the top's place and names, so that a chosen
  // folder moves the tree; the top's own key is the same folder.
  EXPECT_EQ(FindRow(directories, "INSTALLDIR"), (Row{"INSTALLDIR", "ProgramFilesFolder", "MYAPP|My App 2.1"}));
  EXPECT_EQ(FindRow(directories, "_SRV_WORK_SRC_MYAPP"), (Row{"_SRV_WORK_SRC_MYAPP", "INSTALLDIR", "."}));
  EXPECT_EQ(FindRow(directories, "_SRV_WORK_SRC_MYAPP_BIN"),
            (Row{"_SRV_WORK_SRC_MYAPP_BIN", "_SRV_WORK_SRC_MYAPP", "BIN|bin"}));
  EXPECT_EQ(FindRow(directories, "_SRV_WORK_SRC_MYAPP_MYDOCS"),
            (Row{"_SRV_WORK_SRC_MYAPP_MYDOCS", "_SRV_WORK_SRC_MYAPP", "MYDOCS|My Docs"}));
  EXPECT_EQ(FindRow(directories, "_SRV_WORK_SRC_MYAPP_EXTRA_RES"),
            (Row{"_SRV_WORK_SRC_MYAPP_EXTRA_RES", "_SRV_WORK_SRC_MYAPP", "RES|res"}));
  EXPECT_EQ(directories.size(), 7u + 5u) << "the template's seven rows, INSTALLDIR and the tree's four";

  // The Media row names the cabinet stream without blanks; the directive
  // file keeps them and, with no files, is its nine header lines.
  EXPECT_EQ(ExportTable(package, "Media"), (std::vector<Row>{{"1", "9999", "", "#mysetup.cab", "", ""}}));
  EXPECT_EQ(ReadFile(build.dir / "my setup.ddf"), DirectiveHeader("my setup.cab", build.dir.path()));
}

TEST(InstallContent, EmptyVersionLeavesTheBlank) {
  Build build;
  WriteFile(build.dir / "app.xml", Document("",
                                            "<DIRECTORY><LOCALPATH>/srv</LOCALPATH><NAME>My App</NAME>"
                                            "<SHORTNAME>MYAPP</SHORTNAME></DIRECTORY>"));
  ASSERT_EQ(build.Run(build.dir / "app.xml").status, 0);
  EXPECT_EQ(FindRow(ExportTable(build.dir / "app.msi", "Directory"), "INSTALLDIR"),
            (Row{"INSTALLDIR", "ProgramFilesFolder", "MYAPP|My App "}));
}

// Three files at the top, one in a child directory, with every kind of
// shortcut folder and self-registration request.
std::string FilesDocument(const std::string& source) {
  std::string top = source + "/My App";
  return Document("2.1", "<DIRECTORY><LOCALPATH>" + source +
                             "</LOCALPATH><NAME>My App</NAME><SHORTNAME>MYAPP</SHORTNAME>" +
                             R"(<FILE><NAME>notes</NAME><SHORTNAME>NOTES</SHORTNAME><COMPONENT>Notes Part</COMPONENT>
        <REGMODULE>01</REGMODULE><SHORTCUT>)" +
                             FlattenPath(top) + R"(</SHORTCUT></FILE>
      <FILE><NAME>My App.exe</NAME><SHORTNAME>MYAPP.EXE</SHORTNAME><SIZE>1024</SIZE><COMPONENT>Main</COMPONENT>
        <REGMODULE>1</REGMODULE><DESCRIPTION>My Application</DESCRIPTION><ICON>App Icon.exe</ICON>
        <SHORTCUT>DesktopFolder</SHORTCUT><SHORTCUT>ProgramGroup</SHORTCUT></FILE>
      <FILE><NAME>Read Me.txt</NAME><SHORTNAME>README.TXT</SHORTNAME><SIZE>9</SIZE>
        <COMPONENT>Main Files</COMPONENT><REGMODULE>true</REGMODULE></FILE>
      <DIRECTORY><NAME>bin</NAME><SHORTNAME>BIN</SHORTNAME>
        <FILE><NAME>tool.dll</NAME><SHORTNAME>A.B.C</SHORTNAME><SIZE> 4</SIZE><COMPONENT>Main Files</COMPONENT>
          <REGMODULE>1</REGMODULE><DESCRIPTION>Tool</DESCRIPTION><SHORTCUT>SendToFolder</SHORTCUT></FILE>
      </DIRECTORY>
    </DIRECTORY>)");
}

void WriteSources(const std::string& source) {
  WriteFile(source + "/My App/notes", "notes\n");
  WriteFile(source + "/My App/My App.exe", std::string("MZ\0\x01\xff", 5) + std::string(1019, 'x'));
  WriteFile(source + "/My App/Read Me.txt", "Read me\r\n");
  WriteFile(source + "/My App/bin/tool.dll", "tool");
}

TEST(InstallContent, FilesShortcutsAndTheirRows) {
  Build build;
  WriteSources(build.dir / "src");
  WriteFile(build.dir / "app.xml", FilesDocument(build.dir / "src"));
  scenario::Result run = build.Run(build.dir / "app.xml");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string package = build.dir / "app.msi";

  EXPECT_EQ(ExportTable(package, "File"),
            (std::vector<Row>{
                {"_0000001.___", "NotesPart", "NOTES|notes", "6", "", "", "0", "1"},
                {"_0000002.___", "Main", "MYAPP.EXE|My App.exe", "1024", "", "", "0", "2"},
                {"_0000003.___", "MainFiles", "README.TXT|Read Me.txt", "9", "", "", "0", "3"},
                {"_0000004.___", "MainFiles", "tool.dll|tool.dll", "4", "", "", "0", "4"},
            }));
  const char* const sources[] = {"My App/notes", "My App/My App.exe", "My App/Read Me.txt", "My App/bin/tool.dll"};
  std::string lines;
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(ReadFile(build.Staged(i)), ReadFile(build.dir / "src/" + sources[i - 1])) << sources[i - 1];
    lines += build.Line(i);
  }
  EXPECT_EQ(ReadFile(build.dir / "app.ddf"), DirectiveHeader("app.cab", build.dir.path()) + lines);

  // A folder's key text places a shortcut in that folder; one without a
  // description is named after its file. No feature is keyed by these
  // files, so the shortcuts target the installed files ([#key]). Each
  // starts in its file's folder.
  std::string top = build.dir / "src/My App";
  std::string topKey = MakeDirectoryKey(FlattenPath(top));
  std::string bin = build.dir / "src/My App/bin";
  std::string binKey = MakeDirectoryKey(FlattenPath(bin));
  auto shortcuts = ExportTable(package, "Shortcut");
  EXPECT_EQ(FindRow(shortcuts, "notes1"), (Row{"notes1", topKey, "NOTES|notes", "NotesPart", "[#_0000001.___]", "",
                                               "notes", "", "", "", "", topKey}));
  EXPECT_EQ(FindRow(shortcuts, "MyApp.exe1"),
            (Row{"MyApp.exe1", "DesktopFolder", "MYAPP|My Application", "Main", "[#_0000002.___]", "", "My Application",
                 "", "AppIcon.exe", "", "", topKey}));
  EXPECT_EQ(FindRow(shortcuts, "MyApp.exe2"),
            (Row{"MyApp.exe2", "ProgramGroup", "MYAPP|My Application", "Main", "[#_0000002.___]", "", "My Application",
                 "", "AppIcon.exe", "", "", topKey}));
  EXPECT_EQ(FindRow(shortcuts, "tool.dll1"), (Row{"tool.dll1", "SendToFolder", "tool|Tool", "MainFiles",
                                                  "[#_0000004.___]", "", "Tool", "", "", "", "", binKey}));
  EXPECT_EQ(shortcuts.size(), 4u);
  // The standard folder that the template lacks gets its row.
  EXPECT_EQ(FindRow(ExportTable(package, "Directory"), "SendToFolder"), (Row{"SendToFolder", "TARGETDIR", "."}));

  // The program group: once, with the top directory's names, belonging to
  // the first file placed in it.
  EXPECT_EQ(FindRow(ExportTable(package, "Directory"), "ProgramGroup"),
            (Row{"ProgramGroup", "ProgramMenuFolder", "MYAPP|My App 2.1"}));
  EXPECT_EQ(ExportTable(package, "RemoveFile"), (std::vector<Row>{{"ProgramGroup", "Main", "", "ProgramGroup", "2"}}));
  // Every folder of the tree is created, and so removed, with the component
  // of its first file.
  auto createFolders = ExportTable(package, "CreateFolder");
  std::sort(createFolders.begin(), createFolders.end());
  std::vector<Row> expected = {{topKey, "NotesPart"}, {MakeDirectoryKey(top + "_bin"), "MainFiles"}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(createFolders, expected);

  // Only the one-character text 1 asks for self-registration.
  EXPECT_EQ(ExportTable(package, "SelfReg"), (std::vector<Row>{{"_0000002.___", "1"}, {"_0000004.___", "1"}}));
  EXPECT_EQ(ExportTable(package, "Media"), (std::vector<Row>{{"1", "9999", "", "#app.cab", "", ""}}));
}

TEST(InstallContent, SecondRunContinuesTheNamesAndRestartsTheSequence) {
  Build build;
  WriteSources(build.dir / "src");
  WriteFile(build.dir / "app.xml", FilesDocument(build.dir / "src"));
  ASSERT_EQ(build.Run(build.dir / "app.xml").status, 0);
  WriteFile(build.dir / "src/My App/notes", "notes, second edition\n");
  scenario::Result run = build.Run(build.dir / "app.xml");
  ASSERT_EQ(run.status, 0) << run.err;

  auto files = ExportTable(build.dir / "app.msi", "File");
  ASSERT_EQ(files.size(), 4u);
  std::string lines;
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(files[i - 1][0], FormatStagedName(i + 4));
    EXPECT_EQ(files[i - 1][7], std::to_string(i));
    lines += build.Line(i + 4);
  }
  EXPECT_EQ(ReadFile(build.dir / "app.ddf"), DirectiveHeader("app.cab", build.dir.path()) + lines);
  // The first run's copies stay as they were.
  EXPECT_EQ(ReadFile(build.Staged(1)), "notes\n");
  EXPECT_EQ(ReadFile(build.Staged(5)), "notes, second edition\n");
}

TEST(InstallContent, MissingSourceFileFailsTheRunAndWritesNoPackage) {
  Build build;
  WriteFile(build.dir / "src/Top/a.txt", "a");
  WriteFile(build.dir / "src/Top/c.txt", "c");
  WriteFile(build.dir / "app.xml", Document("1", "<DIRECTORY><LOCALPATH>" + build.dir / "src" +
                                                     "</LOCALPATH><NAME>Top</NAME>"
                                                     "<FILE><NAME>a.txt</NAME><COMPONENT>Main</COMPONENT></FILE>"
                                                     "<FILE><NAME>gone.txt</NAME><COMPONENT>Main</COMPONENT></FILE>"
                                                     "<FILE><NAME>c.txt</NAME><COMPONENT>Main</COMPONENT></FILE>"
                                                     "</DIRECTORY>"));
  scenario::Result run = build.Run(build.dir / "app.xml");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Kalvenstoke: cannot stage " + build.dir / "src/Top/gone.txt: No such file or directory\n");

  // No package and no directive file for a failed pass (it leaves what
  // stood there, here nothing), and none of the copies it staged.
  EXPECT_FALSE(Exists(build.dir / "app.msi"));
  EXPECT_FALSE(Exists(build.dir / "app.ddf"));
  for (int n : {1, 2, 3}) EXPECT_FALSE(Exists(build.Staged(n))) << n;
}

// The one Media row covers every sequence number the pass hands out: the
// tree's files and the fonts that come after it.
TEST(InstallContent, MediaRowCoversEveryFileAndFont) {
  struct Case {
    int treeFiles;
    int fonts;
    const char* lastSequence;
  } cases[] = {
      {3, 0, "9999"},
      {10001, 2, "10003"},
  };
  for (const Case& c : cases) {
    Build build;
    std::string tree;
    for (int i = 1; i <= c.treeFiles; ++i) {
      std::string name = Concatenate({"f", std::to_string(i)});
      WriteFile(build.dir / "src/Top/" + name, "");
      tree += "<FILE><NAME>" + name + "</NAME><COMPONENT>Main</COMPONENT></FILE>";
    }
    std::string fonts;
    for (int i = 1; i <= c.fonts; ++i) {
      std::string name = "font" + std::to_string(i) + ".ttf";
      WriteFile(build.dir / "fonts/" + name, "font");
      fonts += "<FONT><LOCALPATH>" + build.dir / "fonts" + "</LOCALPATH><NAME>" + name + "</NAME></FONT>";
    }
    WriteFile(build.dir / "app.xml",
              "<KALVENSTOKE><HEADER><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE><NAME>Tool</"
              "NAME><VERSION>1</VERSION></HEADER><INSTALL><DIRECTORY><LOCALPATH>" +
                  build.dir / "src" + "</LOCALPATH><NAME>Top</NAME>" + tree + "</DIRECTORY></INSTALL><SUPPORTFILES>" +
                  fonts + "</SUPPORTFILES></KALVENSTOKE>");
    scenario::Result run = build.Run(build.dir / "app.xml");
    EXPECT_EQ(run.status, 0) << c.treeFiles << " files: " << run.err;
    std::string package = build.dir / "app.msi";
    EXPECT_EQ(ExportTable(package, "Media"), (std::vector<Row>{{"1", c.lastSequence, "", "#app.cab", "", ""}}))
        << c.treeFiles << " files, " << c.fonts << " fonts";
    EXPECT_EQ(ExportTable(package, "File").size(), static_cast<std::size_t>(c.treeFiles + c.fonts));
  }
}

TEST(InstallContent, SampleBuildsFromTheRepositoryRoot) {
  Build build;
  std::string document = build.dir / "app.xml";
  std::filesystem::copy_file(SourceDir() + "/examples/sample/app.xml", document);
  // Its LOCALPATH is relative: the sample is built from the repository root.
  scenario::Result run = RunProgramIn(SourceDir(), {BuildDir() + "/kalvenstoke", "/XML", document}, build.Environment());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");

  std::string files = SourceDir() + "/examples/sample/files/Sample Notes/";
  const char* const sources[] = {"notes.cmd", "readme.txt", "docs/guide.txt"};
  // The tree's files, then the sample's font.
  EXPECT_EQ(ExportTable(build.dir / "app.msi", "File").size(), std::size(sources) + 1);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(ReadFile(build.Staged(i)), ReadFile(files + sources[i - 1])) << sources[i - 1];
  auto directories = ExportTable(build.dir / "app.msi", "Directory");
  EXPECT_EQ(FindRow(directories, "EXAMPLES_SAMPLE_FILES_SAMPLENOTES_DOCS"),
            (Row{"EXAMPLES_SAMPLE_FILES_SAMPLENOTES_DOCS", "EXAMPLES_SAMPLE_FILES_SAMPLENOTES", "DOCS|docs"}));
  EXPECT_EQ(FindRow(directories, "ProgramGroup"),
            (Row{"ProgramGroup", "ProgramMenuFolder", "SAMPNOTE|Sample Notes 1.0"}));
  EXPECT_EQ(ExportTable(build.dir / "app.msi", "Shortcut").size(), 3u);
}

}  // namespace
