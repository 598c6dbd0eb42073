// Two versions of one product, built with kalvenstoke-pack and installed for
// real under Wine: the newer one replaces the older one in one install (only
// it stays registered, none of the older files stay, the shared font stays),
// the older one is then refused and changes nothing, and uninstalling the
// newer one leaves nothing of the product.
#include <gtest/gtest.h>

#include <filesystem>

#include "content/directory_keys.h"
#include "tests/scenario.h"
#include "tests/wine_prefix.h"

using namespace scenario;
namespace fs = std::filesystem;

namespace {

// Packs two documents that share an upgrade code, then drives one Wine prefix through install,
// upgrade, refused downgrade and uninstall. The steps run in order on the same prefix, each
// starting from the state the one before it left. After each step the test looks at the registry
// through wine.QueryKey and at the files under the prefix, so the verdict does not rest on
// msiexec's exit status alone. The packages and the msiexec logs stay in one TempDir, which also
// holds the prefix.
const char* const kUninstallKey = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char* const kFontsKey = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const char* const kFontValue = "Sample Notes Sans Regular (TrueType)";

// PackVersion builds one package from each value. The two values differ in every field; what ties
// them together as one product is the UPGRADECODE that PackVersion writes into both documents.
struct Version {
  std::string version;
  std::string productCode;
  std::string packageCode;
  std::string componentId;
  std::string ownFile;  // a file that only this version has
};
const Version kOld = {"1.0", "{7A41C2D0-3B5E-4F61-8D92-0E1F2A3B4C10}", "{7A41C2D0-3B5E-4F61-8D92-0E1F2A3B4C11}",
                      "{7A41C2D0-3B5E-4F61-8D92-0E1F2A3B4C12}", "old.txt"};
const Version kNew = {"1.1", "{7A41C2D0-3B5E-4F61-8D92-0E1F2A3B4C20}", "{7A41C2D0-3B5E-4F61-8D92-0E1F2A3B4C21}",
                      "{7A41C2D0-3B5E-4F61-8D92-0E1F2A3B4C22}", "new.txt"};

// Packs one version in dir/<version>: a.txt (whose text names the
// version), its own file, and the sample's font. Answers the package.
std::string PackVersion(const TempDir& dir, const Version& v) {
  // A folder for each version keeps the two packages apart, since both are named app.msi.
  const std::string folder = dir / v.version;
  WriteFile(folder + "/src/Upgrade Probe/a.txt", "version " + v.version + "\r\n");
  WriteFile(folder + "/src/Upgrade Probe/" + v.ownFile, v.ownFile + "\r\n");
  fs::create_directories(folder + "/staging");
  std::string top = folder + "/src/Upgrade Probe";
  // Flattened in place: the component's DIRECTORY below takes this form, while LOCALPATH keeps the
  // plain path.
  FlattenPath(top);
  auto file = [](const std::string& name) {
    return "<FILE><NAME>" + name + "</NAME><COMPONENT>Main</COMPONENT></FILE>";
  };
  WriteFile(folder + "/app.xml",
            "<KALVENSTOKE><HEADER><NAME>Upgrade Probe</NAME><VERSION>" + v.version + "</VERSION><PRODUCTCODE>" +
                v.productCode +
                "</PRODUCTCODE><UPGRADECODE>{7A41C2D0-3B5E-4F61-8D92-0E1F2A3B4C00}</UPGRADECODE>"
                "<MANUFACTURER>Acme</MANUFACTURER><PACKAGECODE>" +
                v.packageCode +
                "</PACKAGECODE></HEADER>"
                "<INSTALL><DIRECTORY><LOCALPATH>" +
                folder +
                "/src</LOCALPATH><NAME>Upgrade Probe</NAME>"
                "<SHORTNAME>UPGRADE</SHORTNAME>" +
                file("a.txt") + file(v.ownFile) +
                "</DIRECTORY>"
                "<COMPONENT><NAME>Main</NAME><DIRECTORY>" +
                top + "</DIRECTORY><GUID>" + v.componentId +
                "</GUID></COMPONENT>"
                "<FEATURE><NAME>Complete</NAME><TITLE>Everything</TITLE><LEVEL>1</LEVEL></FEATURE>"
                "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>"
                "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Font</COMPONENT></FEATURECOMPONENT>"
                "</INSTALL><SUPPORTFILES><FONT><LOCALPATH>" +
                SourceDir() +
                "/examples/sample</LOCALPATH>"
                "<NAME>notessans.ttf</NAME><SHORTNAME>NOTESANS.TTF</SHORTNAME></FONT></SUPPORTFILES></KALVENSTOKE>");
  // TMPDIR points at the staging folder made above. A failed pack is only recorded here, because
  // ASSERT macros cannot be used in a function that returns a value; the caller stops on it with
  // HasFailure.
  scenario::Result pack = RunProgram({BuildDir() + "/kalvenstoke-pack", folder + "/app.xml"}, {"TMPDIR=" + folder + "/staging"});
  EXPECT_EQ(pack.status, 0) << pack.err;
  EXPECT_EQ(pack.err, "");
  return folder + "/app.msi";
}

TEST(WineInstall, NewerVersionReplacesOlderAndOlderIsRefused) {
  REQUIRE_WINE();
  TempDir dir;
  std::string oldPackage = PackVersion(dir, kOld);
  std::string newPackage = PackVersion(dir, kNew);
  ASSERT_FALSE(HasFailure());

  WinePrefix wine(dir.path());
  std::string failure;
  ASSERT_TRUE(wine.Create(&failure)) << failure;
  auto install = [&](const std::string& package, const std::string& log) {
    return wine.Msiexec({"/i", WinePrefix::WindowsPath(package), "/qn", "/l*v", WinePrefix::WindowsPath(dir / log)});
  };
  // QueryKey answers nothing when reg query fails, so an absent uninstall key reads as not
  // registered.
  auto registered = [&](const Version& v) { return wine.QueryKey(kUninstallKey + v.productCode).has_value(); };
  const std::string oldFolder = wine.ProgramFilesFolder() + "/Upgrade Probe 1.0";
  const std::string newFolder = wine.ProgramFilesFolder() + "/Upgrade Probe 1.1";
  const std::string font = wine.FontsFolder() + "/notessans.ttf";
  const std::string fontBytes = ReadFile(SourceDir() + "/examples/sample/notessans.ttf");
  // Runs after the upgrade and again after the refused downgrade, so a downgrade that altered any
  // of this would show. Both versions install an a.txt, so its text tells which one is there.
  auto newVersionWhole = [&] {
    EXPECT_TRUE(registered(kNew));
    EXPECT_FALSE(registered(kOld));
    EXPECT_EQ(ReadFile(newFolder + "/a.txt"), "version 1.1\r\n");
    EXPECT_EQ(ReadFile(newFolder + "/new.txt"), "new.txt\r\n");
    EXPECT_FALSE(Exists(oldFolder)) << "left behind: " << oldFolder;
    EXPECT_EQ(ReadFile(font), fontBytes);
    auto fonts = wine.QueryKey(kFontsKey);
    EXPECT_TRUE(fonts && fonts->count(kFontValue));
  };

  scenario::Result first = install(oldPackage, "install-1.0.log");
  // These must hold before going on: had the older version never been installed, the later checks
  // that it is gone would pass without proving anything.
  ASSERT_EQ(first.status, 0) << ReadFile(dir / "install-1.0.log");
  ASSERT_TRUE(registered(kOld));
  ASSERT_EQ(ReadFile(oldFolder + "/old.txt"), "old.txt\r\n");

  scenario::Result upgrade = install(newPackage, "install-1.1.log");
  ASSERT_EQ(upgrade.status, 0) << ReadFile(dir / "install-1.1.log");
  newVersionWhole();

  scenario::Result downgrade = install(oldPackage, "downgrade.log");
  // Only a nonzero status is required; the exact code is left open.
  EXPECT_NE(downgrade.status, 0);
  newVersionWhole();

  Result uninstall =
      wine.Msiexec({"/x", WinePrefix::WindowsPath(newPackage), "/qn", "/l*v", WinePrefix::WindowsPath(dir / "x.log")});
  ASSERT_EQ(uninstall.status, 0) << ReadFile(dir / "x.log");
  EXPECT_FALSE(registered(kNew));
  EXPECT_FALSE(Exists(newFolder)) << "left behind: " << newFolder;
  EXPECT_FALSE(Exists(font));
  auto fonts = wine.QueryKey(kFontsKey);
  // The Fonts key itself may remain for other fonts, so the check is for the value; with no key at
  // all it passes too.
  EXPECT_FALSE(fonts && fonts->count(kFontValue));
}

}  // namespace
