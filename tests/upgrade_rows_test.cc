// Build passes over documents with and without an UPGRADECODE, read back
// with msiinfo: the Upgrade rows, their secure properties, and a VERSION
// the installer cannot read refused with the previous package kept.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/scenario.h"

using namespace scenario;

namespace {

// Each test writes a small document into a TempDir, runs the builder on it with /XML and inspects
// the app.msi that appears beside it. Document supplies the text, so the cases differ only in
// version and upgrade code. Packages are only built and read here, never installed.
const char* const kUpgradeCode = "{5C3A9E10-7B2D-4E8F-A164-0D2C3B4A5F60}";

std::string Document(const std::string& version, const std::string& upgradeCode) {
  std::string header = "<NAME>Acme Tool</NAME>";
  if (!version.empty()) header += "<VERSION>" + version + "</VERSION>";
  if (!upgradeCode.empty()) header += "<UPGRADECODE>" + upgradeCode + "</UPGRADECODE>";
  return "<KALVENSTOKE><HEADER><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE>" + header +
         "</HEADER></KALVENSTOKE>";
}

TEST(Upgrades, RowsReplaceOlderAndDetectNewerVersions) {
  TempDir dir;
  WriteFile(dir / "app.xml", Document("2.1.7", kUpgradeCode));
  scenario::Result run = RunKalvenstoke({"/XML", dir / "app.xml"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  auto rows = ExportTable(dir / "app.msi", "Upgrade");
  // Sorting makes the comparison independent of row order: the empty lower bound comes before
  // 2.1.7.
  std::sort(rows.begin(), rows.end());
  // The first row matches versions below 2.1.7, the second those above. Attribute 2 means detect
  // only, and neither row sets an inclusive bit, so 2.1.7 itself matches neither.
  EXPECT_EQ(rows, (std::vector<Row>{{kUpgradeCode, "", "2.1.7", "", "1", "", "OLDERVERSIONFOUND"},
                                    {kUpgradeCode, "2.1.7", "", "", "2", "", "NEWERVERSIONFOUND"}}));
  EXPECT_EQ(FindRow(ExportTable(dir / "app.msi", "Property"), "SecureCustomProperties"),
            (Row{"SecureCustomProperties", "OLDERVERSIONFOUND;NEWERVERSIONFOUND"}));
}

TEST(Upgrades, NoRowsWithoutAnUpgradeCodeOrAVersion) {
  for (const std::string& document : {Document("1.0", ""), Document("", kUpgradeCode)}) {
    TempDir dir;
    WriteFile(dir / "app.xml", document);
    scenario::Result run = RunKalvenstoke({"/XML", dir / "app.xml"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(ExportTable(dir / "app.msi", "Upgrade").empty()) << document;
    EXPECT_TRUE(FindRow(ExportTable(dir / "app.msi", "Property"), "SecureCustomProperties").empty());
  }
}

TEST(Upgrades, VersionTheInstallerCannotReadIsRefused) {
  // In turn: a field with letters, a first field above 255, five fields, and an empty field.
  for (const std::string version : {"1.0 beta", "256.0", "1.0.0.0.1", "1..2"}) {
    TempDir dir;
    // A good build comes first, so there is a package the refused build could damage.
    WriteFile(dir / "app.xml", Document("1.0", kUpgradeCode));
    ASSERT_EQ(RunKalvenstoke({"/XML", dir / "app.xml"}).status, 0);
    const std::string previous = ReadFile(dir / "app.msi");
    WriteFile(dir / "app.xml", Document(version, kUpgradeCode));
    scenario::Result run = RunKalvenstoke({"/XML", dir / "app.xml"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Kalvenstoke: " + dir / "app.xml" + ": /KALVENSTOKE/HEADER/VERSION, line 1 \"" + version +
                           "\": is no version the installer accepts (one to four fields of digits, up to "
                           "255.255.65535.65535)\n");
    EXPECT_EQ(ReadFile(dir / "app.msi"), previous) << version;
  }
}

}  // namespace
