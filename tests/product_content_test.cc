// A build pass over a product with a directory tree, a registration script,
// components, a feature tree with a feature shortcut, links, an icon and
// fonts, read back with msiinfo: the steps meet through the rows that
// earlier steps wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "content/directory_keys.h"
#include "content/file_staging.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

std::string File(const std::string& name, const std::string& shortName, const std::string& component,
                 const std::string& extra = "") {
  return "<FILE><NAME>" + name + "</NAME><SHORTNAME>" + shortName + "</SHORTNAME><SIZE>4</SIZE><COMPONENT>" +
         component + "</COMPONENT>" + extra + "</FILE>";
}

std::string Component(const std::string& name, const std::string& directory) {
  return "<COMPONENT><NAME>" + name + "</NAME><DIRECTORY>" + directory + "</DIRECTORY><GUID>" + TestGuid(name) +
         "</GUID></COMPONENT>";
}

std::string Font(const std::string& folder, const std::string& name, const std::string& shortName) {
  return "<FONT><LOCALPATH>" + folder + "</LOCALPATH><NAME>" + name + "</NAME><SHORTNAME>" + shortName +
         "</SHORTNAME><SIZE>9</SIZE></FONT>";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

class ProductContent : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"My App/app.exe", "My App/Read Me.txt", "My App/bin/tool.exe", "My App/bin/lib.dll", "My App/bin/launch.exe"})
      WriteFile(dir / ("src/" + std::string(name)), name);
    WriteFile(dir / "art/App Icon.ico", "icon bytes");
    WriteFile(dir / "fonts/Sample Sans.ttf", "sans font");
    WriteFile(dir / "fonts/Mono.ttf", "mono font");
    WriteFile(dir / "staging/.keep", "");
    WriteFile(dir / "reg/tools.reg", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Acme]\r\n\"Tool Path\"=\"x\"\r\n");
    // Components name directories by their key text, the flattened source
    // folder.
    std::string top = dir / "src/My App";
    FlattenPath(top);
    topKey = MakeDirectoryKey(top);
    binKey = MakeDirectoryKey(top + "_bin");

    std::string document =
        "<KALVENSTOKE><HEADER><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE><NAME>Tool</"
        "NAME><VERSION>2.1</VERSION></HEADER><INSTALL><DIRECTORY>";
    document += "<LOCALPATH>" + dir / "src" + "</LOCALPATH><NAME>My App</NAME><SHORTNAME>MYAPP</SHORTNAME>";
    document += File("app.exe", "APP.EXE", "Main Files",
                     "<SHORTCUT>DesktopFolder</SHORTCUT><DESCRIPTION>My App</DESCRIPTION><ICON>App Icon.ico</ICON>");
    document += File("Read Me.txt", "README.TXT", "main files");
    document += "<DIRECTORY><NAME>bin</NAME><SHORTNAME>BIN</SHORTNAME>";
    document += File("tool.exe", "TOOL.EXE", "Tools") + File("lib.dll", "LIB.DLL", "Tools");
    document += File("launch.exe", "LAUNCH.EXE", "Launcher", "<SHORTCUT>StartMenuFolder</SHORTCUT>");
    document += "</DIRECTORY></DIRECTORY>";
    document += Component("Main Files", top) + Component("Tools", top + "_bin") + Component("Launcher", top + "_bin") +
                Component("Settings", "ProgramFilesFolder");
    document +=
        "<FEATURE><NAME>Complete</NAME><TITLE>Everything</TITLE><LEVEL>1</LEVEL>"
        "<FEATURE><NAME>Tool Set</NAME><TITLE>Tools</TITLE><LEVEL>3</LEVEL></FEATURE></FEATURE>"
        "<FEATURE><NAME>Launcher</NAME><DESCRIPTION>Starts it [feature shortcut]</DESCRIPTION><LEVEL>1</LEVEL>"
        "</FEATURE>";
    for (const auto& [feature, component] : {std::pair{"complete", "Main Files"},
                                             {"Tool Set", "Tools"},
                                             {"Launcher", "Launcher"},
                                             {"COMPLETE", "Settings"}})
      document += std::string("<FEATURECOMPONENT><FEATURE>") + feature + "</FEATURE><COMPONENT>" + component +
                  "</COMPONENT></FEATURECOMPONENT>";
    document += "</INSTALL><SUPPORTFILES><REGFILE><LOCALPATH>" + dir / "reg" +
                "</LOCALPATH><NAME>tools.reg</NAME><COMPONENT>tools</COMPONENT></REGFILE><ICON><LOCALPATH>" +
                dir / "art" + "</LOCALPATH><NAME>App Icon.ico</NAME></ICON>" +
                Font(dir / "fonts", "Sample Sans.ttf", "SAMPSANS.TTF") + Font(dir / "fonts", "Mono.ttf", "MONO.TTF") +
                "</SUPPORTFILES></KALVENSTOKE>";
    WriteFile(dir / "app.xml", document);
    run = RunKalvenstoke({"/XML", dir / "app.xml"}, {"TMPDIR=" + dir / "staging"});
  }

  TempDir dir;
  std::string topKey;
  std::string binKey;
  Result run;
};

TEST_F(ProductContent, FontsAreStagedAfterTheTree) {
  ASSERT_EQ(run.status, 0) << run.err;
  auto files = ExportTable(dir / "app.msi", "File");
  ASSERT_EQ(files.size(), 7u);
  EXPECT_EQ(FindRow(files, FormatStagedName(6)),
            (Row{FormatStagedName(6), "Font", "SAMPSANS.TTF|Sample Sans.ttf", "9", "", "", "0", "6"}));
  EXPECT_EQ(FindRow(files, FormatStagedName(7)),
            (Row{FormatStagedName(7), "Font", "MONO.TTF|Mono.ttf", "9", "", "", "0", "7"}));
  auto fonts = ExportTable(dir / "app.msi", "Font");
  std::sort(fonts.begin(), fonts.end());
  EXPECT_EQ(fonts, (std::vector<Row>{{FormatStagedName(6), ""}, {FormatStagedName(7), ""}}));

  auto directives = Lines(ReadFile(dir / "app.ddf"));
  ASSERT_GE(directives.size(), 2u);
  EXPECT_EQ(directives.end()[-2], "\"" + dir / "staging" + "/" + FormatStagedName(6) + "\"");
  EXPECT_EQ(directives.back(), "\"" + dir / "staging" + "/" + FormatStagedName(7) + "\"");
  EXPECT_EQ(ReadFile(dir / "staging" + "/" + FormatStagedName(7)), "mono font");
}

TEST_F(ProductContent, ComponentsFindTheirFilesAndFeaturesTheirLinks) {
  ASSERT_EQ(run.status, 0) << run.err;
  auto components = ExportTable(dir / "app.msi", "Component");
  // Its shortcut on the desktop is no advertised one: a value of the
  // install's context is its key path, so that each user who installs gets
  // the shortcut; its file would count as installed already.
  EXPECT_EQ(FindRow(components, "MainFiles"),
            (Row{"MainFiles", TestGuid("Main Files"), topKey, "4", "", "MainFiles.Installed"}));
  EXPECT_EQ(FindRow(ExportTable(dir / "app.msi", "Registry"), "MainFiles.Installed"),
            (Row{"MainFiles.Installed", "-1", "Software\\[Manufacturer]\\[ProductName]", "MainFiles.Installed", "#1",
                 "MainFiles"}));
  // The registration script's value wins over the component's files.
  EXPECT_EQ(FindRow(components, "Tools"), (Row{"Tools", TestGuid("Tools"), binKey, "4", "", "ToolPath"}));
  EXPECT_EQ(FindRow(components, "Launcher"),
            (Row{"Launcher", TestGuid("Launcher"), binKey, "0", "", FormatStagedName(5)}));
  EXPECT_EQ(FindRow(components, "Settings"),
            (Row{"Settings", TestGuid("Settings"), "ProgramFilesFolder", "0", "", ""}));
  // The tree's folders go with their first files' components; a component
  // without a key path creates its own directory, unless that is a system
  // folder, which a permanent component of its own holds.
  auto createFolders = ExportTable(dir / "app.msi", "CreateFolder");
  std::sort(createFolders.begin(), createFolders.end());
  std::vector<Row> expected = {
      {"ProgramFilesFolder", "_SystemFolder_ProgramFilesFolder"}, {topKey, "MainFiles"}, {binKey, "Tools"}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(createFolders, expected);
  // Files and values written as "main files" and "tools" name their
  // components by key, as the installer compares them with case.
  EXPECT_EQ(FindRow(ExportTable(dir / "app.msi", "File"), FormatStagedName(2)).at(1), "MainFiles");
  EXPECT_EQ(FindRow(ExportTable(dir / "app.msi", "Registry"), "ToolPath").at(5), "Tools");

  // The directory rows that component and feature directories name exist.
  auto directories = ExportTable(dir / "app.msi", "Directory");
  EXPECT_FALSE(FindRow(directories, topKey).empty());
  EXPECT_FALSE(FindRow(directories, binKey).empty());

  auto features = ExportTable(dir / "app.msi", "Feature");
  EXPECT_EQ(FindRow(features, "Complete"), (Row{"Complete", "", "Everything", "", "1", "1", topKey, "0"}));
  EXPECT_EQ(FindRow(features, "ToolSet"), (Row{"ToolSet", "Complete", "Tools", "", "2", "3", "", "0"}));
  // The launcher's file is the fifth staged.
  EXPECT_EQ(FindRow(features, FormatStagedName(5)),
            (Row{FormatStagedName(5), "", "", "Starts it [feature shortcut]", "3", "1", topKey, "0"}));

  auto links = ExportTable(dir / "app.msi", "FeatureComponents");
  std::sort(links.begin(), links.end());
  EXPECT_EQ(links, (std::vector<Row>{{"Complete", "MainFiles"},
                                     {"Complete", "Settings"},
                                     {"Complete", "_SystemFolder_ProgramFilesFolder"},
                                     {"ToolSet", "Tools"},
                                     {FormatStagedName(5), "Launcher"}}));

  // The shortcut's icon names the Icon row.
  EXPECT_EQ(RunProgram({"msiinfo", "extract", dir / "app.msi", "Icon.AppIcon.ico"}).out, "icon bytes");
  auto shortcuts = ExportTable(dir / "app.msi", "Shortcut");
  EXPECT_EQ(FindRow(shortcuts, "app.exe1").at(8), "AppIcon.ico");
  // A shortcut to the file that keys a feature is advertised: it names that
  // feature. Any other targets its installed file.
  EXPECT_EQ(FindRow(shortcuts, "launch.exe1").at(4), FormatStagedName(5));
  EXPECT_EQ(FindRow(shortcuts, "app.exe1").at(4), "[#" + FormatStagedName(1) + "]");
}

}  // namespace
