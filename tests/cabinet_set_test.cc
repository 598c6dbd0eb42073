// Products too large for one cabinet: kalvenstoke-pack splits their files
// over a set of cabinets, one Media row each, embedded in the package while
// it stays within what the installer opens, else kept beside it. Smaller
// limits (KALVENSTOKE_MAX_CABINET_SIZE, KALVENSTOKE_MAX_PACKAGE_SIZE) stand
// in for the installer's 2 GB, so that a few kilobytes show the split.
#include <gtest/gtest.h>

#include <iostream>

#include "content/directory_keys.h"
#include "tests/cabinet_scenario.h"
#include "tests/sample_package.h"
#include "tests/scenario.h"
#include "tests/wine_prefix.h"

using namespace scenario;

namespace {

// Five files in one folder: four of 40,000 random bytes, so that no two fit
// in a cabinet of 70,000 bytes, and a small one that fits beside the last.
const std::vector<std::string> kFileNames = {"a.bin", "b.bin", "c.bin", "d.bin", "e.txt"};
const std::string kSplit = "KALVENSTOKE_MAX_CABINET_SIZE=70000";
const std::string kBeside = "KALVENSTOKE_MAX_PACKAGE_SIZE=100000";

struct SplitProduct : ProductFolder {
  SplitProduct() {
    std::string files;
    for (std::size_t i = 0; i < kFileNames.size(); ++i) {
      const std::string bytes = i < 4 ? NoiseBytes(40000, static_cast<unsigned>(i + 1)) : "small";
      WriteFile(dir / ("src/Split Tool/" + kFileNames[i]), bytes);
      files += "<FILE><NAME>" + kFileNames[i] + "</NAME><COMPONENT>Main</COMPONENT></FILE>";
    }
    WriteFile(document(),
              "<KALVENSTOKE><HEADER><NAME>Split Tool</NAME><VERSION>1.0</VERSION><MANUFACTURER>Kalvenstoke "
              "Tests</MANUFACTURER><PRODUCTCODE>{6B0D8E21-4C7A-4F19-B3E5-2A9C1D7F8E40}</PRODUCTCODE>"
              "<PACKAGECODE>{1F3A5C7E-9B2D-4E6F-8A0C-3D5E7F9A1B2C}</PACKAGECODE></HEADER><INSTALL>"
              "<DIRECTORY><LOCALPATH>src</LOCALPATH><NAME>Split Tool</NAME><SHORTNAME>SPLIT</SHORTNAME>" +
                  files + "</DIRECTORY><COMPONENT><NAME>Main</NAME><DIRECTORY>" + TopKey() +
                  "</DIRECTORY>"
                  "<GUID>{9E4C2A18-7D3B-4F05-A6E1-5B8D0C2F4A73}</GUID></COMPONENT>"
                  "<FEATURE><NAME>Complete</NAME><TITLE>Split Tool</TITLE><LEVEL>1</LEVEL></FEATURE>"
                  "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>"
                  "</INSTALL></KALVENSTOKE>");
  }
  static std::string TopKey() {
    std::string folder = "src/Split Tool";
    return MakeDirectoryKey(FlattenPath(folder));
  }
  std::string Source(const std::string& name) const { return ReadFile(dir / ("src/Split Tool/" + name)); }
};

const std::vector<Row> kMediaRows = {{"1", "1", "", "#app.cab", "", ""},
                                     {"2", "2", "", "#app2.cab", "", ""},
                                     {"3", "3", "", "#app3.cab", "", ""},
                                     {"4", "9999", "", "#app4.cab", "", ""}};
// The File keys each cabinet holds, in sequence order.
const std::vector<std::vector<std::string>> kCabinetEntries = {
    {"_0000001.___"}, {"_0000002.___"}, {"_0000003.___"}, {"_0000004.___", "_0000005.___"}};

TEST(CabinetSet, FilesSplitOverCabinetsEachEmbeddedWithItsMediaRow) {
  SplitProduct product;
  scenario::Result run = product.Pack("", {kSplit});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, product.package() + "\n");
  EXPECT_EQ(ExportTable(product.package(), "Media"), kMediaRows);

  // Each stream a cabinet within the limit, holding its disk's files with
  // their sources' bytes.
  for (std::size_t i = 0; i < kCabinetEntries.size(); ++i) {
    const std::string name = i == 0 ? "app.cab" : "app" + std::to_string(i + 1) + ".cab";
    scenario::Result stream = RunProgram({"msiinfo", "extract", product.package(), name});
    ASSERT_EQ(stream.status, 0) << name << ": " << stream.err;
    EXPECT_LE(stream.out.size(), 70000u) << name;
    WriteFile(product.dir / ("out/" + name), stream.out);
    EXPECT_EQ(ListCabinet(product.dir / ("out/" + name)).names, kCabinetEntries[i]) << name;
    ASSERT_TRUE(ExtractCabinet(product.dir / ("out/" + name), product.dir / "out/files"));
  }
  for (std::size_t i = 0; i < kFileNames.size(); ++i)
    EXPECT_TRUE(ReadFile(product.dir / ("out/files/_000000" + std::to_string(i + 1) + ".___")) ==
                product.Source(kFileNames[i]))
        << kFileNames[i];
}

// The sample's font is staged after the Media row of the cabinet open at
// the time is written: a font that starts a cabinet gives that row its
// true LastSequence and takes the one that covered it.
TEST(CabinetSet, AFontThatStartsACabinetAfterTheMediaRow) {
  TempDir dir;
  const std::string package = PackExample(dir, "sample", "", {"KALVENSTOKE_MAX_CABINET_SIZE=1000"});
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(ExportTable(package, "Media"),
            (std::vector<Row>{{"1", "3", "", "#app.cab", "", ""}, {"2", "9999", "", "#app2.cab", "", ""}}));
  auto fonts = ExportTable(package, "Font");
  ASSERT_EQ(fonts.size(), 1u);
  scenario::Result stream = RunProgram({"msiinfo", "extract", package, "app2.cab"});
  ASSERT_EQ(stream.status, 0) << stream.err;
  WriteFile(dir / "app2.cab", stream.out);
  EXPECT_EQ(ListCabinet(dir / "app2.cab").names, std::vector<std::string>{fonts[0][0]});
}

TEST(CabinetSet, PackagePastItsLimitKeepsTheCabinetsBesideIt) {
  SplitProduct product;
  scenario::Result run = product.Pack("", {kSplit, kBeside});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The package, then each cabinet to ship with it.
  EXPECT_EQ(run.out, product.package() + "\n" + product.dir / "app.cab\n" + product.dir / "app2.cab\n" +
                         product.dir / "app3.cab\n" + product.dir / "app4.cab\n");
  std::vector<Row> beside = kMediaRows;
  for (Row& row : beside) row[3].erase(0, 1);
  EXPECT_EQ(ExportTable(product.package(), "Media"), beside);
  scenario::Result streams = RunProgram({"msiinfo", "streams", product.package()});
  EXPECT_EQ(streams.out.find(".cab"), std::string::npos) << streams.out;
  EXPECT_EQ(ListCabinet(product.dir / "app4.cab").names, kCabinetEntries[3]);

  // The check finds a cabinet that is not beside the package.
  ASSERT_EQ(std::remove((product.dir / "app3.cab").c_str()), 0);
  scenario::Result check = RunProgram({BuildDir() + "/kalvenstoke-pack", "--check-package", product.package()});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.err.find("error: Media \"3\", column Cabinet: \"app3.cab\" names a cabinet beside the package that "
                           "cannot be read"),
            std::string::npos)
      << check.err;
}

TEST(CabinetSet, ALimitThatIsNoNumberIsRefused) {
  SplitProduct product;
  for (const char* value : {"70k", "0", "-5"}) {
    scenario::Result run = product.Pack("", {std::string("KALVENSTOKE_MAX_CABINET_SIZE=") + value});
    EXPECT_EQ(run.status, 1) << value;
    EXPECT_EQ(run.err, std::string("Kalvenstoke: KALVENSTOKE_MAX_CABINET_SIZE=") + value +
                           ": not a number of bytes from 1 to 2147483647\n");
    EXPECT_FALSE(Exists(product.package())) << value;
  }
  // The package limit likewise, in the cabinet pass: the package stays as
  // the build pass left it, without its cabinets.
  scenario::Result run = product.Pack("", {"KALVENSTOKE_MAX_PACKAGE_SIZE=2G"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Kalvenstoke: KALVENSTOKE_MAX_PACKAGE_SIZE=2G: not a number of bytes from 1 to 2147483647\n");
}

// Both layouts install every file under Wine, and uninstall.
TEST(WineInstall, ProductSplitOverCabinetsInstallsEmbeddedAndBeside) {
  REQUIRE_WINE();
  TempDir dir;
  WinePrefix wine(dir.path());
  std::string failure;
  ASSERT_TRUE(wine.Create(&failure)) << failure;
  for (bool besideThePackage : {false, true}) {
    SCOPED_TRACE(besideThePackage ? "cabinets beside the package" : "cabinets embedded");
    SplitProduct product;
    std::vector<std::string> environment = {kSplit};
    if (besideThePackage) environment.push_back(kBeside);
    scenario::Result run = product.Pack("", environment);
    ASSERT_EQ(run.status, 0) << run.err;

    const std::string log = product.dir / "install.log";
    Result install =
        wine.Msiexec({"/i", WinePrefix::WindowsPath(product.package()), "/qn", "/l*v", WinePrefix::WindowsPath(log)});
    ASSERT_EQ(install.status, 0) << ReadFile(log);
    std::cout << "[   wine   ] installed in " << wine.lastSeconds() << " s\n";
    const std::string installed = wine.ProgramFilesFolder() + "/Split Tool 1.0";
    for (const std::string& name : kFileNames) {
      ASSERT_TRUE(Exists(installed + "/" + name)) << name;
      EXPECT_TRUE(ReadFile(installed + "/" + name) == product.Source(name)) << name;
    }
    scenario::Result uninstall = wine.Msiexec({"/x", WinePrefix::WindowsPath(product.package()), "/qn"});
    ASSERT_EQ(uninstall.status, 0) << uninstall.err;
    for (const std::string& name : kFileNames) EXPECT_FALSE(Exists(installed + "/" + name)) << name;
  }
}

}  // namespace
