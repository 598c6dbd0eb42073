// Products whose names are Cyrillic or Japanese, built without a CODEPAGE
// and installed for real under Wine: the build takes the code page that
// holds their texts and states it, the feature named like the product gets
// a key the package check and the installer take, and the names arrive byte
// for byte on disk and in the registry.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "content/directory_keys.h"
#include "content/short_names.h"
#include "tests/scenario.h"
#include "tests/wine_prefix.h"

using namespace scenario;
namespace fs = std::filesystem;

namespace {

// One round of the test: texts in UTF-8, filled in by position, so the order of the fields
// matters. In the Japanese product the folder differs from the name, which tells apart what is
// derived from each.
struct Product {
  const char* what;
  std::string name, manufacturer, folder, subfolder, file, oldFile;
  std::string codePage;  // as the package states it
  std::string language;
};

// The text in a code page, as the summary information stores it.
std::string InCodePage(const std::string& text, const std::string& codePage) {
  // g_convert counts in bytes and returns null for a text that the code page cannot hold. The six
  // letters of the Cyrillic name take 12 bytes in UTF-8 and 6 in CP1251; the Japanese name shrinks
  // from 18 to 12 in CP932.
  gsize length = 0;
  gchar* bytes = g_convert(text.data(), static_cast<gssize>(text.size()), ("CP" + codePage).c_str(), "UTF-8", nullptr,
                           &length, nullptr);
  // The placeholder makes the comparison fail with a readable text. g_free accepts null, so both
  // outcomes share the clean-up.
  std::string converted = bytes ? std::string(bytes, length) : "(cannot convert)";
  g_free(bytes);
  return converted;
}

// The id is a summary property's number as text: 1 is the code page, 2 the title, 4 the author and
// 7 the template. A missing property gives an empty string.
std::string SummaryValue(const std::string& package, const std::string& id) {
  Row row = FindRow(ExportTable(package, "_SummaryInformation"), id);
  return row.size() > 1 ? row[1] : "";
}

// Each round writes the sources and the document, packs them, reads the package's tables, then
// installs and removes the product. The ASSERT lines end the whole test, so a failed build or
// install of the first product leaves the second untried.
TEST(WineInstall, CyrillicAndJapaneseNamesWithoutACodePage) {
  REQUIRE_WINE();
  const Product products[] = {
      {"Cyrillic", "\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82\xd1\x8b",                                // Отчёты
       "\xd0\xa0\xd0\xbe\xd0\xb3\xd0\xb0 \xd0\xb8 \xd0\xba\xd0\xbe\xd0\xbf\xd1\x8b\xd1\x82\xd0\xb0",  // Рога и копыта
       "\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82\xd1\x8b",                                            // Отчёты
       "\xd0\x90\xd1\x80\xd1\x85\xd0\xb8\xd0\xb2",                                                    // Архив
       "\xd0\xbe\xd1\x82\xd1\x87\xd1\x91\xd1\x82 \xd0\xb7\xd0\xb0 \xd0\xb3\xd0\xbe\xd0\xb4.txt",  // отчёт за год.txt
       "\xd1\x81\xd1\x82\xd0\xb0\xd1\x80\xd1\x8b\xd0\xb9.txt",                                    // старый.txt
       "1251", "1049"},
      {"Japanese", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88",  // 日本語ソフト
       "\xe6\xa0\xaa\xe5\xbc\x8f\xe4\xbc\x9a\xe7\xa4\xbe\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88",  // 株式会社テスト
       "\xe5\xa0\xb1\xe5\x91\x8a\xe6\x9b\xb8",                                                  // 報告書
       "\xe5\x8f\xa4\xe3\x81\x84",                                                              // 古い
       "\xe5\xb9\xb4\xe6\xac\xa1\xe5\xa0\xb1\xe5\x91\x8a.txt",                                  // 年次報告.txt
       "\xe6\x97\xa7\xe7\x89\x88.txt",                                                          // 旧版.txt
       "932", "1041"},
  };
  // Both products can share one code because each round has its own folder and its own Wine
  // prefix.
  const char* const kProductCode = "{6A1E0C3B-52D4-4F8E-9B17-3C2D5E6F7A01}";
  for (const Product& p : products) {
    SCOPED_TRACE(p.what);
    TempDir dir;
    std::string source = dir / "src";
    // The two files differ in content, so that a mix-up between the folders would show after the
    // install.
    WriteFile(source + "/" + p.folder + "/" + p.file, "this year\r\n");
    WriteFile(source + "/" + p.folder + "/" + p.subfolder + "/" + p.oldFile, "last year\r\n");
    fs::create_directories(dir / "staging");
    // Components name their folders by key text, the flattened source
    // folder, as for any other folder.
    std::string topText = source + "/" + p.folder;
    // FlattenPath changes its argument in place. The outer component names its folder by the
    // result, and the inner one by the result with "_" and the subfolder's name added.
    FlattenPath(topText);
    // The feature's NAME is the product's name, and both FEATURECOMPONENT elements refer to it by
    // that same text, not by the key the build makes from it.
    WriteFile(dir / "app.xml",
              "<KALVENSTOKE><HEADER><NAME>" + p.name + "</NAME><VERSION>1.0</VERSION><PRODUCTCODE>" + kProductCode +
                  "</PRODUCTCODE><PACKAGECODE>{6A1E0C3B-52D4-4F8E-9B17-3C2D5E6F7A03}</"
                  "PACKAGECODE><UPGRADECODE>{6A1E0C3B-52D4-4F8E-9B17-3C2D5E6F7A02}</UPGRADECODE><MANUFACTURER>" +
                  p.manufacturer + "</MANUFACTURER><TITLE>" + p.name +
                  "</TITLE></HEADER><INSTALL>"
                  "<DIRECTORY><LOCALPATH>" +
                  source + "</LOCALPATH><NAME>" + p.folder +
                  "</NAME>"
                  "<FILE><NAME>" +
                  p.file +
                  "</NAME><COMPONENT>Main</COMPONENT></FILE>"
                  "<DIRECTORY><NAME>" +
                  p.subfolder + "</NAME><FILE><NAME>" + p.oldFile +
                  "</NAME><COMPONENT>Old</COMPONENT></FILE></DIRECTORY></DIRECTORY>"
                  "<COMPONENT><NAME>Main</NAME><DIRECTORY>" +
                  topText +
                  "</DIRECTORY>"
                  "<GUID>{6A1E0C3B-52D4-4F8E-9B17-3C2D5E6F7A03}</GUID></COMPONENT>"
                  "<COMPONENT><NAME>Old</NAME><DIRECTORY>" +
                  topText + "_" + p.subfolder +
                  "</DIRECTORY>"
                  "<GUID>{6A1E0C3B-52D4-4F8E-9B17-3C2D5E6F7A04}</GUID></COMPONENT>"
                  "<FEATURE><NAME>" +
                  p.name + "</NAME><TITLE>" + p.name +
                  "</TITLE><LEVEL>1</LEVEL></FEATURE>"
                  "<FEATURECOMPONENT><FEATURE>" +
                  p.name +
                  "</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>"
                  "<FEATURECOMPONENT><FEATURE>" +
                  p.name +
                  "</FEATURE><COMPONENT>Old</COMPONENT></FEATURECOMPONENT>"
                  "</INSTALL></KALVENSTOKE>");
    // The program runs in the test's own working folder, so the document gives LOCALPATH as a full
    // path.
    scenario::Result pack = RunProgram({BuildDir() + "/kalvenstoke-pack", dir / "app.xml"}, {"TMPDIR=" + dir / "staging"});
    ASSERT_EQ(pack.status, 0) << pack.err;
    // Beyond a good status, the build must not warn at all.
    EXPECT_EQ(pack.err, "");

    // The code page is the package's, its summary information's and its
    // language's; summary texts are stored in it.
    std::string package = dir / "app.msi";
    // Read from the raw output: the code page stands within the first three lines of the export,
    // which ExportTable drops.
    scenario::Result codePage = RunProgram({"msiinfo", "export", package, "_ForceCodepage"});
    EXPECT_NE(codePage.out.find(p.codePage + "\t_ForceCodepage"), std::string::npos) << codePage.out;
    EXPECT_EQ(SummaryValue(package, "1"), p.codePage);
    // Summary texts come out as the stored bytes, so the expected ones are converted first; the
    // table texts further down are compared in UTF-8.
    EXPECT_EQ(SummaryValue(package, "2"), InCodePage(p.name, p.codePage));
    EXPECT_EQ(SummaryValue(package, "4"), InCodePage(p.manufacturer, p.codePage));
    // The template joins platform and language with a semicolon: "Intel;1049" for the Cyrillic
    // product.
    EXPECT_EQ(SummaryValue(package, "7"), "Intel;" + p.language);
    auto properties = ExportTable(package, "Property");
    EXPECT_EQ(FindRow(properties, "ProductLanguage"), (Row{"ProductLanguage", p.language}));
    // The product's name in the package has the version added, as do the installed folder and the
    // registry entry checked below.
    EXPECT_EQ(FindRow(properties, "ProductName"), (Row{"ProductName", p.name + " 1.0"}));
    // Keys and short names are ones Windows takes; the feature, named like
    // the product, too.
    for (const Row& row : ExportTable(package, "Feature")) EXPECT_TRUE(IsIdentifier(row.at(0))) << row.at(0);
    for (const Row& row : ExportTable(package, "Directory")) {
      EXPECT_TRUE(IsIdentifier(row.at(0))) << row.at(0);
      std::string defaultDir = row.at(2);
      // DefaultDir, the third column, holds "short|long" where the two names differ. An entry
      // without the bar is passed over.
      if (defaultDir.find('|') != std::string::npos) {
        EXPECT_TRUE(IsShortName(defaultDir.substr(0, defaultDir.find('|')))) << defaultDir;
      }
    }
    for (const Row& row : ExportTable(package, "File")) {
      std::string fileName = row.at(2);
      // Without a bar, find answers npos and substr yields the whole name, which must then be a
      // valid short name itself.
      EXPECT_TRUE(IsShortName(fileName.substr(0, fileName.find('|')))) << fileName;
    }

    WinePrefix wine(dir.path());
    std::string failure;
    ASSERT_TRUE(wine.Create(&failure)) << failure;
    // /qn installs without a window, and /l*v writes the full log that the next line prints on
    // failure.
    scenario::Result install = wine.Msiexec(
        {"/i", WinePrefix::WindowsPath(package), "/qn", "/l*v", WinePrefix::WindowsPath(dir / "install.log")});
    ASSERT_EQ(install.status, 0) << ReadFile(dir / "install.log");

    // Wine writes the names into the prefix in UTF-8.
    const std::string installed = wine.ProgramFilesFolder() + "/" + p.folder + " 1.0";
    // FolderEntries sorts by bytes, so the subfolder comes first in both rounds: the Cyrillic
    // names begin with D0 90 and D0 BE, the Japanese ones with E5 8F and E5 B9.
    EXPECT_EQ(FolderEntries(installed), (std::vector<std::string>{p.subfolder, p.file}));
    EXPECT_EQ(ReadFile(installed + "/" + p.file), "this year\r\n");
    EXPECT_EQ(ReadFile(installed + "/" + p.subfolder + "/" + p.oldFile), "last year\r\n");
    std::optional<std::string> entry = wine.ExportKey(
        std::string("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kProductCode);
    // Must stop here, because the lines below dereference the entry.
    ASSERT_TRUE(entry) << "no entry among installed programs";
    // The quotes and the line end are part of the text sought, so a value with anything before or
    // after the name does not match.
    EXPECT_NE(entry->find("\"DisplayName\"=\"" + p.name + " 1.0\"\r\n"), std::string::npos) << *entry;
    EXPECT_NE(entry->find("\"Publisher\"=\"" + p.manufacturer + "\"\r\n"), std::string::npos) << *entry;
    // Exported registry text doubles each backslash. This looks for a value that ends in the
    // installed folder's name and a closing backslash, whatever the value is called.
    EXPECT_NE(entry->find("\\\\" + p.folder + " 1.0\\\\\"\r\n"), std::string::npos) << *entry;

    // Removal goes by the product code alone, so it relies on what the install registered and not
    // on the package file.
    scenario::Result uninstall = wine.Msiexec({"/x", kProductCode, "/qn"});
    EXPECT_EQ(uninstall.status, 0);
    EXPECT_FALSE(Exists(installed));
  }
}

}  // namespace
