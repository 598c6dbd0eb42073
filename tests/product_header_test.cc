// A build pass over a document with a full HEADER, read back with msiinfo.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "tests/scenario.h"

using namespace scenario;

namespace {

const char* const kHeaderDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<KALVENSTOKE>
  <HEADER>
    <NAME>%NAME%</NAME>
    <VERSION>1.2</VERSION>
    <PRODUCTCODE>{11111111-2222-3333-4444-555555555555}</PRODUCTCODE>
    <MANUFACTURER>Acme Inc</MANUFACTURER>
    <UPGRADECODE>{AAAAAAAA-2222-3333-4444-555555555555}</UPGRADECODE>
    <TITLE>Acme Tool Installer</TITLE>
    <DESCRIPTION>The tool, installed</DESCRIPTION>
    <KEYWORDS>acme; tool</KEYWORDS>
    <COMMENTS>Built on Linux</COMMENTS>
    <PACKAGECODE>{BBBBBBBB-2222-3333-4444-555555555555}</PACKAGECODE>
  </HEADER>
</KALVENSTOKE>
)";

std::string HeaderDocument(const std::string& name) {
  std::string text = kHeaderDocument;
  text.replace(text.find("%NAME%"), 6, name);
  return text;
}

TEST(ProductHeader, PropertiesAndSummaryReadBack) {
  for (const std::string name : {"Acme Tool", "Müller Werkzeug"}) {
    TempDir dir;
    WriteFile(dir / "app.xml", HeaderDocument(name));
    scenario::Result run = RunKalvenstoke({"/XML", dir / "app.xml"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    auto properties = ExportTable(dir / "app.msi", "Property");
    EXPECT_EQ(FindRow(properties, "ProductName"), (Row{"ProductName", name + " 1.2"}));
    EXPECT_EQ(FindRow(properties, "ProductVersion"), (Row{"ProductVersion", "1.2"}));
    EXPECT_EQ(FindRow(properties, "ProductCode"), (Row{"ProductCode", "{11111111-2222-3333-4444-555555555555}"}));
    EXPECT_EQ(FindRow(properties, "UpgradeCode"), (Row{"UpgradeCode", "{AAAAAAAA-2222-3333-4444-555555555555}"}));
    EXPECT_EQ(FindRow(properties, "Manufacturer"), (Row{"Manufacturer", "Acme Inc"}));
    // The template's own rows stay.
    EXPECT_EQ(FindRow(properties, "ProductLanguage"), (Row{"ProductLanguage", "1033"}));

    scenario::Result summary = RunProgram({"msiinfo", "suminfo", dir / "app.msi"});
    ASSERT_EQ(summary.status, 0);
    for (const char* line : {"Title: Acme Tool Installer", "Subject: The tool, installed", "Author: Acme Inc",
                             "Keywords: acme; tool", "Comments: Built on Linux",
                             "Revision number (UUID): {BBBBBBBB-2222-3333-4444-555555555555}", "Template: Intel;1033"})
      EXPECT_NE(summary.out.find(line), std::string::npos) << line << "\n" << summary.out;
  }
}

TEST(ProductHeader, DocumentWithOnlyTheRootIsRefusedForItsNameAndCode) {
  TempDir dir;
  WriteFile(dir / "app.xml", "<KALVENSTOKE/>");
  scenario::Result run = RunKalvenstoke({"/XML", dir / "app.xml"}, {"TMPDIR=" + dir.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Kalvenstoke: " + dir / "app.xml" +
                         ": /KALVENSTOKE/HEADER/NAME \"\": is missing: the product's name is what the installer shows "
                         "and what its folders are called\nKalvenstoke: " +
                         dir / "app.xml" +
                         ": /KALVENSTOKE/HEADER/PRODUCTCODE \"\": is missing: the product needs its code, a GUID "
                         "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}\n");
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"app.xml"}));
}

TEST(ProductHeader, TemplateHoldsEveryTableWithItsColumns) {
  scenario::Result tables = RunProgram({"msiinfo", "tables", BuildDir() + "/Base.msi"});
  ASSERT_EQ(tables.status, 0);
  const std::pair<const char*, const char*> expected[] = {
      {"Property", "Property\tValue"},
      {"Directory", "Directory\tDirectory_Parent\tDefaultDir"},
      {"File", "File\tComponent_\tFileName\tFileSize\tVersion\tLanguage\tAttributes\tSequence"},
      {"Component", "Component\tComponentId\tDirectory_\tAttributes\tCondition\tKeyPath"},
      {"CreateFolder", "Directory_\tComponent_"},
      {"Feature", "Feature\tFeature_Parent\tTitle\tDescription\tDisplay\tLevel\tDirectory_\tAttributes"},
      {"FeatureComponents", "Feature_\tComponent_"},
      {"Registry", "Registry\tRoot\tKey\tName\tValue\tComponent_"},
      {"Shortcut",
       "Shortcut\tDirectory_\tName\tComponent_\tTarget\tArguments\tDescription\tHotkey\tIcon_"
       "\tIconIndex\tShowCmd\tWkDir"},
      {"RemoveFile", "FileKey\tComponent_\tFileName\tDirProperty\tInstallMode"},
      {"RemoveRegistry", "RemoveRegistry\tRoot\tKey\tName\tComponent_"},
      {"SelfReg", "File_\tCost"},
      {"Icon", "Name\tData"},
      {"Font", "File_\tFontTitle"},
      {"Media", "DiskId\tLastSequence\tDiskPrompt\tCabinet\tVolumeLabel\tSource"},
      {"Binary", "Name\tData"},
      {"CustomAction", "Action\tType\tSource\tTarget"},
      {"Dialog",
       "Dialog\tHCentering\tVCentering\tWidth\tHeight\tAttributes\tTitle\tControl_First\tControl_Default\tControl_"
       "Cancel"},
      {"Control", "Dialog_\tControl\tType\tX\tY\tWidth\tHeight\tAttributes\tProperty\tText\tControl_Next\tHelp"},
      {"ControlEvent", "Dialog_\tControl_\tEvent\tArgument\tCondition\tOrdering"},
      {"ComboBox", "Property\tOrder\tValue\tText"},
      {"RadioButton", "Property\tOrder\tValue\tX\tY\tWidth\tHeight\tText\tHelp"},
  };
  for (const auto& [table, columns] : expected) {
    EXPECT_NE(("\n" + tables.out).find(std::string("\n") + table + "\n"), std::string::npos) << table;
    scenario::Result exported = RunProgram({"msiinfo", "export", BuildDir() + "/Base.msi", table});
    EXPECT_EQ(exported.out.substr(0, exported.out.find_first_of("\r\n")), columns) << table;
  }
}

// Each run works in a folder of its own, so that a package named after no
// document lands there too; the folder shows what a failed run leaves.
TEST(ProductHeader, FailedOpenReportsAndExitsOne) {
  const std::vector<std::string> inputs = {"broken.xml", "fine.xml"};
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
    const char* package;  // the package path the run derives, relative to its folder
  } cases[] = {
      {{"/XML", "missing.xml"}, "Kalvenstoke: An error has occurred loading XML document: ", "missing.msi"},
      {{"/XML", "broken.xml"}, "Kalvenstoke: An error has occurred loading XML document\n", "broken.msi"},
      {{}, "Kalvenstoke: An error has occurred loading XML document: ", ".msi"},
      // A cabinet pass needs the package of an earlier build pass.
      {{"/XML", "fine.xml", "/CAB", "fine.cab"}, "Kalvenstoke: An error has occurred opening MSI file\n", "fine.msi"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "broken.xml",
              "<KALVENSTOKE><HEADER><HEADER><NAME>Tool</NAME><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</"
              "PRODUCTCODE><NAME>Tool</NAME></HEADER></KALVENSTOKE>");
    WriteFile(dir / "fine.xml", "<KALVENSTOKE/>");
    std::vector<std::string> argv{BuildDir() + "/kalvenstoke"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    scenario::Result run = RunProgramIn(dir.path(), argv);
    EXPECT_EQ(run.status, 1) << c.package;
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    // No package, directive file, cabinet or half-written file: the folder
    // holds what it held.
    EXPECT_EQ(FolderEntries(dir.path()), inputs) << c.package;
  }
}

}  // namespace

namespace {

// Texts that no one code page holds, a code page or language the package
// cannot take, stop the run with one line before any step; nothing is
// written.
TEST(ProductHeader, TextsNoCodePageHoldsFailTheRunWithoutDamage) {
  const std::string kJapanese = "\xe6\x97\xa5\xe6\x9c\xac";           // 日本
  const std::string kUkrainian = "\xd0\x97\xd0\xb2\xd1\x96\xd1\x82";  // Звіт, whose і no East Asian page holds
  const std::string kHungarian = "H\xc5\x91gyes";                     // ő: Central European only
  const std::string kEmoji = "\xf0\x9f\x98\x80";
  struct Case {
    std::string header, folder;
    std::string error;  // after "Kalvenstoke: <document>: "
  } cases[] = {
      {"<NAME>" + kJapanese + "</NAME><MANUFACTURER>M\xc3\xbcller</MANUFACTURER>", kUkrainian,
       "no one code page holds every text: /KALVENSTOKE/HEADER/NAME, line 1 \"" + kJapanese +
           "\" (Japanese) and /KALVENSTOKE/INSTALL/DIRECTORY/NAME, line 1 \"" + kUkrainian + "\" (Cyrillic)"},
      // Of the earlier texts, the one that shares no page with the last.
      {"<NAME>" + kHungarian + "</NAME><TITLE>M\xc3\xbcller</TITLE>", kUkrainian,
       "no one code page holds every text: /KALVENSTOKE/HEADER/NAME, line 1 \"" + kHungarian +
           "\" (Central European) and /KALVENSTOKE/INSTALL/DIRECTORY/NAME, line 1 \"" + kUkrainian + "\" (Cyrillic)"},
      {"<TITLE>Smile " + kEmoji + "</TITLE>", "Top",
       "/KALVENSTOKE/HEADER/TITLE, line 1 \"Smile " + kEmoji +
           "\": no Windows code page a package can be built in holds it"},
      {"<CODEPAGE>1252</CODEPAGE><NAME>" + kUkrainian + "</NAME>", "Top",
       "/KALVENSTOKE/HEADER/NAME, line 1 \"" + kUkrainian +
           "\": the package's code page (Windows-1252) cannot hold it"},
      {"<CODEPAGE>65001</CODEPAGE>", "Top",
       "/KALVENSTOKE/HEADER/CODEPAGE \"65001\": no code page a package can be built in (one of 1252, 1250, 1251, "
       "1253, 1254, 1257, 1258, 1255, 1256, 874, 932, 936, 949, 950)"},
      {"<LANGUAGE>ru-RU</LANGUAGE>", "Top",
       "/KALVENSTOKE/HEADER/LANGUAGE \"ru-RU\": no Windows language identifier (a decimal number, 1 to 65535)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "app.xml",
              "<KALVENSTOKE><HEADER><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE>" + c.header +
                  (c.header.find("<NAME>") == std::string::npos ? "<NAME>Tool</NAME>" : "") +
                  "</HEADER><INSTALL><DIRECTORY><LOCALPATH>" + dir.path() + "</LOCALPATH><NAME>" + c.folder +
                  "</NAME><SHORTNAME>X</SHORTNAME></DIRECTORY></INSTALL></KALVENSTOKE>");
    scenario::Result run = RunKalvenstoke({"/XML", dir / "app.xml"}, {"TMPDIR=" + dir.path()});
    EXPECT_EQ(run.status, 1) << c.error;
    EXPECT_EQ(run.err, "Kalvenstoke: " + (dir / "app.xml") + ": " + c.error + "\n");
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"app.xml"}) << c.error;
  }
}

// Without CODEPAGE the first page of the order that holds every text the
// package stores is chosen (build-machine folders and key texts count not),
// and its language follows unless LANGUAGE names one.
TEST(ProductHeader, CodePageAndLanguageChosenFromTheTexts) {
  struct Case {
    const char* what;
    std::string header, localPath;
    std::string codePage, language;
  } cases[] = {
      {"ASCII", "<NAME>Plain</NAME>", "src", "1252", "1033"},
      {"Western, built in a Cyrillic folder", "<NAME>M\xc3\xbcller</NAME>", "\xd0\xb8\xd0\xb2\xd0\xb0\xd0\xbd/src",
       "1252", "1033"},
      {"Central European", "<NAME>H\xc5\x91gyes</NAME>", "src", "1250", "1033"},
      {"Greek", "<MANUFACTURER>\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1</MANUFACTURER>", "src", "1253", "1032"},
      {"Russian and Japanese, which the Japanese page holds",
       "<NAME>\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82</NAME><TITLE>\xe6\x97\xa5\xe6\x9c\xac</TITLE>", "src", "932",
       "1041"},
      {"named page", "<CODEPAGE>1251</CODEPAGE><NAME>Plain</NAME>", "src", "1251", "1049"},
      {"named language", "<LANGUAGE>1058</LANGUAGE><NAME>\xd0\x97\xd0\xb2\xd1\x96\xd1\x82</NAME>", "src", "1251",
       "1058"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "app.xml",
              "<KALVENSTOKE><HEADER><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE>" + c.header +
                  "<VERSION>1.0</VERSION>" + (c.header.find("<NAME>") == std::string::npos ? "<NAME>Tool</NAME>" : "") +
                  "</HEADER><INSTALL>"
                  "<DIRECTORY><LOCALPATH>" +
                  dir / c.localPath +
                  "</LOCALPATH><NAME>Top</NAME>"
                  "<SHORTNAME>TOP</SHORTNAME></DIRECTORY></INSTALL></KALVENSTOKE>");
    scenario::Result run = RunKalvenstoke({"/XML", dir / "app.xml"}, {"TMPDIR=" + dir.path()});
    ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
    scenario::Result codePage = RunProgram({"msiinfo", "export", dir / "app.msi", "_ForceCodepage"});
    EXPECT_NE(codePage.out.find(c.codePage + "\t_ForceCodepage"), std::string::npos) << c.what << ": " << codePage.out;
    auto summary = ExportTable(dir / "app.msi", "_SummaryInformation");
    EXPECT_EQ(FindRow(summary, "1"), (Row{"1", c.codePage})) << c.what;
    EXPECT_EQ(FindRow(summary, "7"), (Row{"7", "Intel;" + c.language})) << c.what;
    EXPECT_EQ(FindRow(ExportTable(dir / "app.msi", "Property"), "ProductLanguage"),
              (Row{"ProductLanguage", c.language}))
        << c.what;
  }
}

// A document whose entities live outside it, or are not defined at all,
// stops the run before any step; nothing is read from outside.
TEST(ProductHeader, OutsideOrUndefinedEntitiesStopTheRun) {
  struct Case {
    std::string doctype, name;
    int line;
    std::string reason;
  } cases[] = {
      {"<!DOCTYPE KALVENSTOKE SYSTEM \"kalvenstoke.dtd\">", "Acme&co;", 3,
       "the entity 'co' is used but not defined in the document"},
      {"<!DOCTYPE KALVENSTOKE [<!ENTITY co SYSTEM \"secret.txt\">]>", "Acme&co;", 1,
       "the entity 'co' is declared external (SYSTEM \"secret.txt\"): only entities defined in the document itself "
       "are read"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "secret.txt", "s3cr3t-content");
    WriteFile(dir / "app.xml",
              c.doctype +
                  "\n<KALVENSTOKE>\n<HEADER><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE><NAME>" +
                  c.name + "</NAME></HEADER></KALVENSTOKE>");
    scenario::Result run = RunKalvenstoke({"/XML", dir / "app.xml"}, {"TMPDIR=" + dir.path()});
    EXPECT_EQ(run.status, 1) << c.reason;
    std::string first = "Kalvenstoke: An error has occurred loading XML document\n" + (dir / "app.xml") + ":" +
                        std::to_string(c.line) + ":";
    EXPECT_EQ(run.err.rfind(first, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(": " + c.reason + "\n"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    // No step ran: no directive file; whatever stands at the package path
    // holds nothing of the secret.
    EXPECT_FALSE(Exists(dir / "app.ddf"));
    for (const std::string& name : FolderEntries(dir.path())) {
      if (name == "secret.txt") continue;
      EXPECT_EQ(ReadFile(dir / name).find("s3cr3t"), std::string::npos) << name;
    }
  }
}

// Summary texts are stored in the package's code page, which the property
// set declares (1252), as readers take them; msiinfo shows the bytes stored.
TEST(ProductHeader, SummaryTextsInThePackagesCodePage) {
  const std::pair<std::string, std::string> cases[] = {
      {"Acme Inc", "Acme Inc"},
      {"M\xc3\xbcller", "M\xfcller"},
      {"Gr\xc3\xbc\xc3\x9f"
       "e \xe2\x82\xac",
       "Gr\xfc\xdf"
       "e \x80"},
  };
  for (const auto& [text, stored] : cases) {
    TempDir dir;
    WriteFile(dir / "app.xml",
              "<KALVENSTOKE><HEADER><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE><MANUFACTURER>" +
                  text + "</MANUFACTURER><TITLE>" + text + "</TITLE><NAME>Tool</NAME></HEADER></KALVENSTOKE>");
    scenario::Result run = RunKalvenstoke({"/XML", dir / "app.xml"}, {"TMPDIR=" + dir.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    scenario::Result summary = RunProgram({"msiinfo", "suminfo", dir / "app.msi"});
    ASSERT_EQ(summary.status, 0);
    // The property set declares that code page: a 2-byte integer, 1252.
    std::string stream = RunProgram({"msiinfo", "extract", dir / "app.msi", "\x05SummaryInformation"}).out;
    EXPECT_NE(stream.find(std::string("\x02\0\0\0\xe4\x04", 6)), std::string::npos);
    EXPECT_NE(summary.out.find("Title: " + stored + "\n"), std::string::npos) << summary.out;
    EXPECT_NE(summary.out.find("Author: " + stored + "\n"), std::string::npos) << summary.out;
    // The tables hold text as their reader answers it, in UTF-8.
    EXPECT_EQ(FindRow(ExportTable(dir / "app.msi", "Property"), "Manufacturer"), (Row{"Manufacturer", text}));
  }
}

// Every table and the summary information of a package read back whole,
// with no complaint from the reader.
void ExpectReadsBackWhole(const std::string& package) {
  TempDir workingFolder;  // msiinfo writes the files of stream columns here
  scenario::Result tables = RunProgram({"msiinfo", "tables", package});
  ASSERT_EQ(tables.status, 0) << tables.err;
  std::istringstream names(tables.out);
  int count = 0;
  for (std::string table; std::getline(names, table); ++count) {
    scenario::Result exported = RunProgramIn(workingFolder.path(), {"msiinfo", "export", package, table});
    EXPECT_EQ(exported.status, 0) << table << ": " << exported.err;
    EXPECT_EQ(exported.err, "") << table;
  }
  EXPECT_GT(count, 20);
  scenario::Result summary = RunProgram({"msiinfo", "suminfo", package});
  EXPECT_EQ(summary.status, 0) << summary.err;
  EXPECT_EQ(summary.err, "");
}

// A package's strings hold at most 65535 characters of its code page
// (ProductName is NAME, a blank and VERSION); a longer text fails the run,
// naming its element, and never reaches the package.
TEST(ProductHeader, TextsTooLongForAPackageFailTheRunNamingTheElement) {
  const std::string kLimit = " more than the 65535 that a text of a package can hold: \"";
  struct Case {
    std::string name, manufacturer;
    std::string error;  // after "Kalvenstoke: <package>: "; empty for a good run
  } cases[] = {
      {std::string(131072, 'a'), "Acme",
       "the text of /KALVENSTOKE/HEADER/NAME, line 1 was left out, since it is 131076 characters long," + kLimit +
           std::string(60, 'a') + "...\"\n"},
      {std::string(65532, 'a'), "Acme",
       "the text of /KALVENSTOKE/HEADER/NAME, line 1 was left out, since it is 65536 characters long," + kLimit +
           std::string(60, 'a') + "...\"\n"},
      {"Tool", std::string(70000, 'm'),
       "the text of /KALVENSTOKE/HEADER/MANUFACTURER, line 1 was left out, since it is 70000 characters long," +
           kLimit + std::string(60, 'm') + "...\"\n"},
      {std::string(65531, 'a'), "Acme", ""},
      // Counted in the code page, where each of these takes one byte.
      {[] {
         std::string text;
         for (int i = 0; i < 40000; ++i) text += "\xc3\xbc";
         return text;
       }(),
       "Acme", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "app.xml",
              "<KALVENSTOKE><HEADER><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE><NAME>" + c.name +
                  "</NAME><VERSION>1.2</VERSION><MANUFACTURER>" + c.manufacturer +
                  "</MANUFACTURER></HEADER></KALVENSTOKE>");
    scenario::Result run = RunKalvenstoke({"/XML", dir / "app.xml"}, {"TMPDIR=" + dir.path()});
    std::string label = c.name.substr(0, 8) + "/" + std::to_string(c.name.size());
    if (c.error.empty()) {
      EXPECT_EQ(run.status, 0) << label;
      EXPECT_EQ(run.err, "") << label;
      EXPECT_EQ(FindRow(ExportTable(dir / "app.msi", "Property"), "ProductName"), (Row{"ProductName", c.name + " 1.2"}))
          << label;
    } else {
      EXPECT_EQ(run.status, 1) << label;
      EXPECT_EQ(run.err, "Kalvenstoke: " + (dir / "app.msi") + ": " + c.error) << label;
    }
    // Whatever stands at the package path loads; nothing half-written stays.
    if (Exists(dir / "app.msi")) ExpectReadsBackWhole(dir / "app.msi");
    for (const std::string& name : FolderEntries(dir.path()))
      EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
  }
}

TEST(ProductHeader, MissingTemplateStopsTheBuildAndKeepsTheOldPackage) {
  TempDir dir;
  // The program looks for the template beside itself.
  std::filesystem::copy_file(BuildDir() + "/kalvenstoke", dir / "kalvenstoke");
  std::filesystem::copy_file(BuildDir() + "/kalvenstoke.rng", dir / "kalvenstoke.rng");
  WriteFile(dir / "app.xml",
            "<KALVENSTOKE><HEADER><NAME>Tool</NAME><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE>"
            "</HEADER></KALVENSTOKE>");
  // A real package from an earlier run: building on it would keep its rows.
  std::string older = ReadFile(BuildDir() + "/Base.msi");
  WriteFile(dir / "app.msi", older);
  scenario::Result run = RunProgram({dir / "kalvenstoke", "/XML", dir / "app.xml"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Kalvenstoke: An error has occurred opening MSI file\n" + (dir / "Base.msi") +
                         ": the template cannot be read: No such file or directory\n");
  EXPECT_EQ(ReadFile(dir / "app.msi"), older);
}

}  // namespace

namespace {

// A document without PACKAGECODE gets a package code of its own build:
// another for every build, the same again for the same SOURCE_DATE_EPOCH,
// another for another document.
TEST(ProductHeader, PackageCodeMadeWhenTheDocumentGivesNone) {
  TempDir dir;
  auto codeOf = [&](const std::string& name, const std::vector<std::string>& environment) {
    WriteFile(dir / "app.xml", "<KALVENSTOKE><HEADER><NAME>" + name +
                                   "</NAME><PRODUCTCODE>{0C5E5A4B-8F3D-4B61-A0E2-6D1F9B7C2A31}</PRODUCTCODE>"
                                   "</HEADER></KALVENSTOKE>");
    std::vector<std::string> env{"TMPDIR=" + dir.path()};
    env.insert(env.end(), environment.begin(), environment.end());
    scenario::Result run = RunKalvenstoke({"/XML", dir / "app.xml"}, env);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string summary = RunProgram({"msiinfo", "suminfo", dir / "app.msi"}).out;
    std::size_t at = summary.find("Revision number (UUID): ");
    return at == std::string::npos ? std::string() : summary.substr(at + 24, 38);
  };
  const std::string first = codeOf("Tool", {});
  EXPECT_EQ(first.size(), 38u);
  EXPECT_EQ(first.front(), '{');
  EXPECT_NE(codeOf("Tool", {}), first);
  const std::string fixed = codeOf("Tool", {"SOURCE_DATE_EPOCH=1700000000"});
  EXPECT_EQ(codeOf("Tool", {"SOURCE_DATE_EPOCH=1700000000"}), fixed);
  EXPECT_NE(codeOf("Other Tool", {"SOURCE_DATE_EPOCH=1700000000"}), fixed);
}

}  // namespace
