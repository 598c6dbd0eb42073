// NAMEs beyond ASCII that become keys of the package's tables: each table
// gets an identifier for them, the package check passes, and two names that
// differ only in letters beyond ASCII keep two rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "base/identifier.h"
#include "base/text.h"
#include "content/directory_keys.h"
#include "tests/scenario.h"

using namespace scenario;
namespace fs = std::filesystem;

namespace {

// Each pair differs only in letters beyond ASCII; the first feature is named
// like the product, so the dialog's values go with it.
struct Names {
  const char* what;
  std::string product, folder;
  std::string components[2], features[2], files[2], icons[2], controls[2];
  std::string launch, dialog;
};

const Names kScripts[] = {
    {"Cyrillic",
     "\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82\xd1\x8b",                                        // Отчёты
     "\xd0\x90\xd1\x80\xd1\x85\xd0\xb8\xd0\xb2",                                                // Архив
     {"\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82", "\xd0\x9e\xd1\x82\xd1\x87\xd0\xb5\xd1\x82"},  // Отчёт, Отчет
     {"\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82\xd1\x8b",
      "\xd0\x9e\xd1\x82\xd1\x87\xd0\xb5\xd1\x82\xd1\x8b"},  // Отчёты, Отчеты
     {"\xd0\xbe\xd1\x82\xd1\x87\xd1\x91\xd1\x82.txt",
      "\xd0\xbe\xd1\x82\xd1\x87\xd0\xb5\xd1\x82.txt"},  // отчёт.txt, отчет.txt
     {"\xd0\xb7\xd0\xbd\xd0\xb0\xd1\x87\xd0\xbe\xd0\xba.ico",
      "\xd0\xb7\xd0\xbd\xd0\xb0\xd1\x87\xd1\x91\xd0\xba.ico"},  // значок.ico, значёк.ico
     {"\xd0\x98\xd0\xbc\xd1\x8f", "\xd0\x98\xd0\xbc\xd1\x91"},  // Имя, Имё
     "\xd0\xb7\xd0\xb0\xd0\xbf\xd1\x83\xd1\x81\xd0\xba.exe",    // запуск.exe
     "\xd0\x94\xd0\xb0\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb5"},       // Данные
    {"Japanese",
     "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88",        // 日本語ソフト
     "\xe5\xa0\xb1\xe5\x91\x8a\xe6\x9b\xb8",                                            // 報告書
     {"\xe9\x83\xa8\xe5\x93\x81\xe4\xb8\x80", "\xe9\x83\xa8\xe5\x93\x81\xe4\xba\x8c"},  // 部品一, 部品二
     {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88",
      "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe7\x89\x88"},              // 日本語ソフト, 日本語版
     {"\xe5\xb9\xb4\xe6\xac\xa1.txt", "\xe6\x9c\x88\xe6\xac\xa1.txt"},  // 年次.txt, 月次.txt
     {"\xe5\x9b\xb3\xe6\xa8\x99.ico", "\xe5\x9b\xb3\xe8\xa1\xa8.ico"},  // 図標.ico, 図表.ico
     {"\xe5\x90\x8d\xe5\x89\x8d", "\xe6\xb0\x8f\xe5\x90\x8d"},          // 名前, 氏名
     "\xe8\xb5\xb7\xe5\x8b\x95.exe",                                    // 起動.exe
     "\xe5\x85\xa5\xe5\x8a\x9b"},                                       // 入力
};

// Writes the sources and the document of a product that uses every name.
void WriteProduct(const TempDir& dir, const Names& n) {
  const std::string source = dir / "src";
  for (const std::string& file : n.files) WriteFile(source + "/" + n.folder + "/" + file, file);
  for (const std::string& icon : n.icons) WriteFile(dir / ("support/" + icon), "icon");
  WriteFile(dir / ("support/" + n.launch), "MZ");
  std::string topText = source + "/" + n.folder;
  FlattenPath(topText);
  std::string install = "<DIRECTORY><LOCALPATH>" + source + "</LOCALPATH><NAME>" + n.folder + "</NAME>";
  for (int i = 0; i < 2; ++i)
    install += "<FILE><NAME>" + n.files[i] + "</NAME><COMPONENT>" + n.components[i] + "</COMPONENT><DESCRIPTION>" +
               n.files[i] + "</DESCRIPTION><SHORTCUT>ProgramGroup</SHORTCUT><ICON>" + n.icons[i] + "</ICON></FILE>";
  install += "</DIRECTORY>";
  for (int i = 0; i < 2; ++i)
    install += "<COMPONENT><NAME>" + n.components[i] + "</NAME><DIRECTORY>" + topText + "</DIRECTORY><GUID>" +
               TestGuid(n.components[i]) + "</GUID></COMPONENT>";
  // The dialog's values have a component of their own, named like it.
  install += "<COMPONENT><NAME>" + n.dialog + "</NAME><DIRECTORY>" + topText + "</DIRECTORY><GUID>" +
             TestGuid(n.dialog) + "</GUID></COMPONENT>";
  for (int i = 0; i < 2; ++i)
    install +=
        "<FEATURE><NAME>" + n.features[i] + "</NAME><TITLE>" + n.features[i] + "</TITLE><LEVEL>1</LEVEL></FEATURE>";
  // Each link names its feature and component in the other case where the
  // script has one: references find their rows without case.
  for (int i = 0; i < 2; ++i)
    install += "<FEATURECOMPONENT><FEATURE>" + UpperCase(n.features[i]) + "</FEATURE><COMPONENT>" +
               LowerCase(n.components[i]) + "</COMPONENT></FEATURECOMPONENT>";
  std::string support;
  for (const std::string& icon : n.icons)
    support += "<ICON><LOCALPATH>" + dir / "support" + "</LOCALPATH><NAME>" + icon + "</NAME></ICON>";
  support += "<LAUNCHEXE><LOCALPATH>" + dir / "support" + "</LOCALPATH><NAME>" + n.launch + "</NAME></LAUNCHEXE>";
  const std::string ui = "<DIALOG><NAME>" + n.dialog +
                         "</NAME><HEADER>Details</HEADER><DESCRIPTION>Who you are</DESCRIPTION><COMPONENT>" + n.dialog +
                         "</COMPONENT><CONTROL><NAME>" + n.controls[0] +
                         "</NAME><TYPE>Edit</TYPE><TEXT>a</TEXT></CONTROL><CONTROL><NAME>" + n.controls[1] +
                         "</NAME><TYPE>Edit</TYPE><TEXT>b</TEXT></CONTROL></DIALOG>";
  WriteFile(dir / "app.xml", "<KALVENSTOKE><HEADER><NAME>" + n.product + "</NAME><VERSION>1.0</VERSION><PRODUCTCODE>" +
                                 TestGuid(n.product) + "</PRODUCTCODE><UPGRADECODE>" + TestGuid(n.product + "upgrade") +
                                 "</UPGRADECODE><ICON>" + n.icons[0] + "</ICON></HEADER><INSTALL>" + install +
                                 "</INSTALL><SUPPORTFILES>" + support + "</SUPPORTFILES><UI>" + ui +
                                 "</UI></KALVENSTOKE>");
}

// The rows of a table that the template does not hold.
std::vector<Row> NewRows(const std::string& package, const std::string& table) {
  const std::vector<Row> templateRows = ExportTable(BuildDir() + "/Base.msi", table);
  std::vector<Row> rows;
  for (const Row& row : ExportTable(package, table))
    if (std::find(templateRows.begin(), templateRows.end(), row) == templateRows.end()) rows.push_back(row);
  return rows;
}

TEST(NameKeys, NamesBeyondAsciiKeyEveryTableWithIdentifiersThatStayApart) {
  // The table, the column of a key or a reference to one, and how many
  // different values the product's names put there at least.
  const struct {
    const char* table;
    std::size_t column;
    std::size_t atLeast;
  } kColumns[] = {
      {"Component", 0, 3},    {"Feature", 0, 2},  {"FeatureComponents", 0, 2}, {"File", 1, 2},
      {"Shortcut", 0, 2},     {"Shortcut", 3, 2}, {"Shortcut", 8, 2},          {"Icon", 0, 2},
      {"CustomAction", 0, 1}, {"Dialog", 0, 1},   {"Control", 1, 2},           {"Property", 0, 2},
      {"Registry", 0, 2},     {"Registry", 5, 1}, {"FeatureComponents", 1, 3}, {"Directory", 0, 1},
  };
  for (const Names& names : kScripts) {
    SCOPED_TRACE(names.what);
    TempDir dir;
    WriteProduct(dir, names);
    fs::create_directories(dir / "staging");
    // The pipeline's package check fails a package whose keys are no
    // identifiers.
    scenario::Result pack =
        RunProgram({BuildDir() + "/kalvenstoke-pack", dir / "app.xml"}, {"TMPDIR=" + dir / "staging"});
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_EQ(pack.err, "");
    const std::string package = dir / "app.msi";
    for (const auto& c : kColumns) {
      SCOPED_TRACE(std::string(c.table) + " column " + std::to_string(c.column + 1));
      std::set<std::string> values;
      for (const Row& row : NewRows(package, c.table)) {
        ASSERT_GT(row.size(), c.column);
        if (row[c.column].empty()) continue;
        EXPECT_TRUE(IsIdentifier(row[c.column])) << row[c.column];
        values.insert(row[c.column]);
      }
      EXPECT_GE(values.size(), c.atLeast);
    }
    // Each feature holds the component of its own pair, though the links
    // name both in another case.
    const std::vector<Row> features = ExportTable(package, "Feature"), components = ExportTable(package, "Component"),
                           links = ExportTable(package, "FeatureComponents");
    for (int i = 0; i < 2; ++i) {
      auto feature = std::find_if(features.begin(), features.end(),
                                  [&](const Row& row) { return row.at(2) == names.features[i]; });
      auto component = std::find_if(components.begin(), components.end(),
                                    [&](const Row& row) { return row.at(1) == TestGuid(names.components[i]); });
      ASSERT_NE(feature, features.end());
      ASSERT_NE(component, components.end());
      EXPECT_NE(std::find(links.begin(), links.end(), Row{feature->at(0), component->at(0)}), links.end())
          << feature->at(0) << " " << component->at(0);
    }
  }
}

}  // namespace
