// The top folder's installed name: NAME and VERSION, or the INSTALLNAME
// that every version shares. Read back from the package, refused where
// Windows cannot hold it, and installed for real under Wine: a newer
// version replaces the older one in the same folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "content/directory_keys.h"
#include "tests/scenario.h"
#include "tests/wine_prefix.h"

using namespace scenario;

namespace {

// A product of one file in src/Top, `topExtra` inside its top DIRECTORY.
std::string ToolDocument(const ProductFolder& product, const std::string& version, const std::string& topExtra,
                         const std::string& codes = "") {
  std::string top = product.dir / "src/Top";
  FlattenPath(top);
  // A non-empty `codes` replaces the whole PRODUCTCODE element, so a caller that passes it must
  // bring a PRODUCTCODE of its own. `topExtra` lands after the top NAME and before the entry for
  // a.txt, which lets it carry names, child directories or further files alike.
  return "<KALVENSTOKE><HEADER><NAME>Tool</NAME><VERSION>" + version + "</VERSION>" +
         (codes.empty() ? "<PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE>" : codes) +
         "<MANUFACTURER>Acme</MANUFACTURER></HEADER><INSTALL><DIRECTORY><LOCALPATH>" + product.dir / "src" +
         "</LOCALPATH><NAME>Top</NAME>" + topExtra +
         "<FILE><NAME>a.txt</NAME><COMPONENT>Main</COMPONENT></FILE></DIRECTORY>"
         "<COMPONENT><NAME>Main</NAME><DIRECTORY>" +
         top + "</DIRECTORY><GUID>" + TestGuid("install name main") +
         "</GUID></COMPONENT>"
         "<FEATURE><NAME>Complete</NAME><TITLE>Everything</TITLE><LEVEL>1</LEVEL></FEATURE>"
         "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>"
         "</INSTALL></KALVENSTOKE>";
}

// Builds one package per case and reads the name back from the INSTALLDIR row, whose last column
// is "short|long". With no INSTALLNAME the long name is NAME, a blank and VERSION: "Top 1.0". Its
// short form drops the blank and keeps what follows the dot as extension, giving "TOP1~1.0".
// "Harbour Draw" is cut to six letters plus "~1", "Tool" already fits and stands on both sides,
// and an explicit SHORTNAME replaces the derived one.
TEST(InstallName, NamesTheTopFolderInsteadOfNameAndVersion) {
  struct Case {
    std::string topExtra;
    std::string defaultDir;
  } cases[] = {
      {"", "TOP1~1.0|Top 1.0"},
      {"<INSTALLNAME>Harbour Draw</INSTALLNAME>", "HARBOU~1|Harbour Draw"},
      {"<INSTALLNAME>Tool</INSTALLNAME>", "Tool|Tool"},
      {"<INSTALLNAME>Tool</INSTALLNAME><SHORTNAME>TOOLS</SHORTNAME>", "TOOLS|Tool"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topExtra);
    ProductFolder product;
    WriteFile(product.dir / "src/Top/a.txt", "a");
    WriteFile(product.document(), ToolDocument(product, "1.0", c.topExtra));
    scenario::Result run = product.BuildPass();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FindRow(ExportTable(product.package(), "Directory"), "INSTALLDIR"),
              (Row{"INSTALLDIR", "ProgramFilesFolder", c.defaultDir}));
  }
}

TEST(InstallName, NamesWindowsCannotHoldAreRefused) {
  struct Case {
    std::string topExtra;
    std::string line;
  } cases[] = {
      {"<INSTALLNAME>..</INSTALLNAME>",
       "/KALVENSTOKE/INSTALL/DIRECTORY/INSTALLNAME, line 1 \"..\": the top folder's name"},
      {"<INSTALLNAME>Tools\\..\\..\\Windows</INSTALLNAME>",
       "/KALVENSTOKE/INSTALL/DIRECTORY/INSTALLNAME, line 1 \"Tools\\..\\..\\Windows\": the top folder's name cannot "
       "hold \"\\\""},
      {"<INSTALLNAME>NUL</INSTALLNAME>",
       "/KALVENSTOKE/INSTALL/DIRECTORY/INSTALLNAME, line 1 \"NUL\": the top folder's name cannot be NUL"},
      {"<DIRECTORY><NAME>sub</NAME><INSTALLNAME>Other</INSTALLNAME></DIRECTORY>",
       "/KALVENSTOKE/INSTALL/DIRECTORY/DIRECTORY[1]/INSTALLNAME, line 1 \"Other\": only the top DIRECTORY has an "
       "INSTALLNAME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topExtra);
    ProductFolder product;
    WriteFile(product.dir / "src/Top/a.txt", "a");
    WriteFile(product.document(), ToolDocument(product, "1.0", c.topExtra));
    scenario::Result run = product.BuildPass();
    EXPECT_EQ(run.status, 1);
    // The search is pinned to position 0, so each expected text is only the start of the message;
    // the ".." case stops before the reason is given.
    EXPECT_EQ(run.err.rfind("Kalvenstoke: " + product.document() + ": " + c.line, 0), 0u) << run.err;
    // One newline means one complaint: the refusal is not followed by further errors.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(Exists(product.package()));
  }
}

TEST(WineInstall, EveryVersionOfOneInstallNameInstallsIntoOneFolder) {
  REQUIRE_WINE();
  TempDir dir;
  // Builds one version and returns the path of its package. The product folder is local to the
  // lambda, so the package is copied into `dir`, under a name that differs by version.
  auto pack = [&](const std::string& version, const std::string& tag) {
    ProductFolder product;
    WriteFile(product.dir / "src/Top/a.txt", "version " + version + "\r\n");
    // a.txt is in both versions with different text, while this file is named after the tag and so
    // belongs to one version only.
    WriteFile(product.dir / ("src/Top/" + tag + ".txt"), tag + "\r\n");
    // Product and package codes differ by tag but the upgrade code is shared; Windows Installer
    // relates two products to each other by that code.
    std::string codes = "<PRODUCTCODE>" + TestGuid("install name product " + tag) + "</PRODUCTCODE><PACKAGECODE>" +
                        TestGuid("install name package " + tag) + "</PACKAGECODE><UPGRADECODE>" +
                        TestGuid("install name upgrade") + "</UPGRADECODE>";
    std::string document = ToolDocument(
        product, version,
        "<INSTALLNAME>Tool</INSTALLNAME><FILE><NAME>" + tag + ".txt</NAME><COMPONENT>Main</COMPONENT></FILE>", codes);
    WriteFile(product.document(), document);
    scenario::Result run = product.Pack();
    // ASSERT_EQ cannot be used in a lambda that returns a value, so a failed build is only
    // recorded here and the HasFailure check after both calls stops the test.
    EXPECT_EQ(run.status, 0) << run.err;
    std::string package = dir / ("tool-" + version + ".msi");
    std::filesystem::copy_file(product.package(), package);
    return package;
  };
  const std::string oldPackage = pack("1.0", "old");
  const std::string newPackage = pack("1.1", "new");
  ASSERT_FALSE(HasFailure());

  WinePrefix wine(dir.path());
  std::string failure;
  ASSERT_TRUE(wine.Create(&failure)) << failure;
  auto msiexec = [&](const std::string& mode, const std::string& package, const std::string& log) {
    // /qn runs without any dialogs, and /l*v writes the verbose log that the assertions print when
    // a step fails.
    return wine.Msiexec({mode, WinePrefix::WindowsPath(package), "/qn", "/l*v", WinePrefix::WindowsPath(dir / log)});
  };
  const std::string folder = wine.ProgramFilesFolder() + "/Tool";

  ASSERT_EQ(msiexec("/i", oldPackage, "old.log").status, 0) << ReadFile(dir / "old.log");
  EXPECT_EQ(ReadFile(folder + "/a.txt"), "version 1.0\r\n");
  EXPECT_TRUE(Exists(folder + "/old.txt"));

  ASSERT_EQ(msiexec("/i", newPackage, "new.log").status, 0) << ReadFile(dir / "new.log");
  EXPECT_EQ(ReadFile(folder + "/a.txt"), "version 1.1\r\n");
  EXPECT_TRUE(Exists(folder + "/new.txt"));
  // Shows that the older version was removed, not merely overwritten: the new package has no
  // old.txt.
  EXPECT_FALSE(Exists(folder + "/old.txt"));
  std::vector<std::string> toolFolders;
  // Matching by prefix would also collect a neighbour such as "Tool 1.1".
  for (const std::string& entry : FolderEntries(wine.ProgramFilesFolder()))
    if (entry.rfind("Tool", 0) == 0) toolFolders.push_back(entry);
  EXPECT_EQ(toolFolders, (std::vector<std::string>{"Tool"})) << "one folder for both versions";

  // Removal uses the newer package, the one whose product is installed by now, and the folder
  // itself has to go along with its files.
  ASSERT_EQ(msiexec("/x", newPackage, "remove.log").status, 0) << ReadFile(dir / "remove.log");
  EXPECT_FALSE(Exists(folder)) << "left behind: " << folder;
}

}  // namespace
