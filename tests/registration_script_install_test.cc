// Registration scripts installed for real under Wine: two scripts of one
// product, every value type of the editor, texts with square brackets that
// are no installer references, and deletions of a value, a default value
// and a whole key that the test puts into the prefix before the install;
// roots written short and in lower case, with the user's software settings
// compared before the install and after the removal.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "tests/scenario.h"
#include "tests/wine_prefix.h"

using namespace scenario;
namespace fs = std::filesystem;

namespace {

// Two tests take a product through its whole life under Wine. Each writes a small product and its
// scripts into a temporary folder, packs it with kalvenstoke-pack, makes a fresh Wine prefix,
// installs with msiexec, reads the registry back and then removes the product. What a script is to
// delete is added to the prefix before the install, as otherwise a missing key afterwards would
// show nothing. The first test compares its keys one by one; the second also compares an export of
// the user's software key from before the install with one from after the removal. The keys named
// here belong to the first test.
const char* const kScriptKey = "HKCU\\Software\\Kalvenstoke Tests\\Script";
const char* const kBracketKey = "HKCU\\Software\\Kalvenstoke Tests\\Brackets [32 bit]";
const char* const kSecondKey = "HKCU\\Software\\Kalvenstoke Tests\\Second";
// Loses two values to the script but keeps a third, so the key itself is still there to be read
// after the install.
const char* const kOldKey = "HKCU\\Software\\Kalvenstoke Tests\\Old";
// Deleted as a whole, together with the subkey that the test puts below it.
const char* const kLegacyKey = "HKCU\\Software\\Kalvenstoke Tests\\Legacy";

// UTF-16LE with the byte-order mark and CR LF line ends, as the editor
// exports.
std::string EditorExport(const std::u16string& text) {
  // The two mark bytes hold no zero, so a plain literal carries them. The zero bytes of the text
  // come later through += of single characters, which keeps them.
  std::string bytes = "\xFF\xFE";
  // Low byte first: u'[' (0x005B) becomes 5B 00. A character outside the basic plane is already
  // two units in the u16string and passes through as such.
  auto unit = [&](char16_t u) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  };
  for (char16_t u : text) {
    // Expects text with bare line feeds, as raw string literals have them. A text that already
    // held CR LF would come out as CR CR LF.
    if (u == u'\n') unit(u'\r');
    unit(u);
  }
  return bytes;
}

// hex(1) "A[1]", hex(2) "%TEMP%\[x y]", hex(7) "a", "", "b".
const char16_t* const kScript =
    uR"(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Kalvenstoke Tests\Script]
@="default [x y]"
"Literal"="[ViewFolder(\"%l\", %I, %S)]"
"Mixed"="[ProductName] [open(\"%1\")] x]y [%1]"
"Program"="[#a.txt]"
"Hash"="#1 choice"
"Blank"=""
"Count"=dword:0000001f
"Negative"=dword:ffffffff
"Blob"=hex:01,02,ff
"Empty"=hex:
"HexString"=hex(1):41,00,5b,00,31,00,5d,00,00,00
"Expand"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,5c,00,5b,00,78,00,20,00,79,00,5d,00,00,00
"HexDword"=hex(4):2a,00,00,00
"List"=hex(7):61,00,00,00,00,00,62,00,00,00,00,00
"Qword"=hex(b):01,00,00,00,00,00,00,00
"None"=hex(0):01
"BigEndian"=hex(5):00,00,00,01
"Dropped"="written, then deleted"
"Dropped"=-

[HKEY_CURRENT_USER\Software\Kalvenstoke Tests\Brackets [32 bit]]
"[n 1]"="v"

[HKEY_CURRENT_USER\Software\Kalvenstoke Tests\Old]
"Gone"=-
@=-

[-HKEY_CURRENT_USER\Software\Kalvenstoke Tests\Legacy]
)";

// The product: one file, a component for it and one for each script.
void WriteProduct(const TempDir& dir) {
  // Four bytes, the SIZE that the document gives, and the file that "[#a.txt]" in the script
  // refers to.
  WriteFile(dir / "files/Script Probe/a.txt", "text");
  // The two scripts use the two forms of an export: this one is UTF-16 with the version 5.00
  // header, the next 8-bit text under REGEDIT4.
  WriteFile(dir / "tool.reg", EditorExport(kScript));
  WriteFile(dir / "second.reg",
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Kalvenstoke Tests\\Second]\r\n"
            "\"From\"=\"the second script\"\r\n");
  // The components name their folder by LOCALPATH and NAME joined with an underscore,
  // "files_Script Probe". Each script hangs on its own component, and all three components belong
  // to the one feature of level 1, so an install without any choice of features brings both
  // scripts.
  WriteFile(dir / "app.xml", R"(<KALVENSTOKE>
  <HEADER><NAME>Script Probe</NAME><VERSION>1.0</VERSION>
    <PRODUCTCODE>{6A0C54D2-3B7E-4C19-8E26-9F1D2A3B4C51}</PRODUCTCODE><MANUFACTURER>Kalvenstoke Tests</MANUFACTURER>
    <UPGRADECODE>{6A0C54D2-3B7E-4C19-8E26-9F1D2A3B4C52}</UPGRADECODE>
    <PACKAGECODE>{6A0C54D2-3B7E-4C19-8E26-9F1D2A3B4C53}</PACKAGECODE></HEADER>
  <INSTALL>
    <DIRECTORY><LOCALPATH>files</LOCALPATH><NAME>Script Probe</NAME><SHORTNAME>SCRIPTPR</SHORTNAME>
      <FILE><NAME>a.txt</NAME><SHORTNAME>A.TXT</SHORTNAME><SIZE>4</SIZE><COMPONENT>Main</COMPONENT></FILE>
    </DIRECTORY>
    <COMPONENT><NAME>Main</NAME><DIRECTORY>files_Script Probe</DIRECTORY>
      <GUID>{6A0C54D2-3B7E-4C19-8E26-9F1D2A3B4C54}</GUID></COMPONENT>
    <COMPONENT><NAME>Settings</NAME><DIRECTORY>files_Script Probe</DIRECTORY>
      <GUID>{6A0C54D2-3B7E-4C19-8E26-9F1D2A3B4C55}</GUID></COMPONENT>
    <COMPONENT><NAME>Second</NAME><DIRECTORY>files_Script Probe</DIRECTORY>
      <GUID>{6A0C54D2-3B7E-4C19-8E26-9F1D2A3B4C56}</GUID></COMPONENT>
    <FEATURE><NAME>Everything</NAME><TITLE>Everything</TITLE><LEVEL>1</LEVEL></FEATURE>
    <FEATURECOMPONENT><FEATURE>Everything</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>
    <FEATURECOMPONENT><FEATURE>Everything</FEATURE><COMPONENT>Settings</COMPONENT></FEATURECOMPONENT>
    <FEATURECOMPONENT><FEATURE>Everything</FEATURE><COMPONENT>Second</COMPONENT></FEATURECOMPONENT>
  </INSTALL>
  <SUPPORTFILES>
    <REGFILE><LOCALPATH>.</LOCALPATH><NAME>tool.reg</NAME><COMPONENT>Settings</COMPONENT></REGFILE>
    <REGFILE><LOCALPATH>.</LOCALPATH><NAME>second.reg</NAME><COMPONENT>Second</COMPONENT></REGFILE>
  </SUPPORTFILES>
</KALVENSTOKE>
)");
}

// Packs first and checks the packer's warnings, so Wine is started only for a package that was
// built. Then come the keys to be deleted, the install, the comparison of each key and the
// removal.
TEST(WineInstall, RegistrationScriptsInstallTheirValuesAndDeletions) {
  REQUIRE_WINE();
  TempDir dir;
  WriteProduct(dir);
  // TMPDIR of the packer points here, so the folder has to exist before the run.
  fs::create_directories(dir / "staging");
  scenario::Result pack =
      RunProgramIn(dir.path(), {BuildDir() + "/kalvenstoke-pack", "app.xml"}, {"TMPDIR=" + dir / "staging"});
  ASSERT_EQ(pack.status, 0) << pack.err;
  // The expected warnings are put together from these parts: one line for each type that has to be
  // stored as binary, in the order of the script (Qword, None, BigEndian). The script appears as
  // ./tool.reg because its LOCALPATH is ".", and the key appears without its root. The other hex
  // types, such as hex(4) and hex(7), give no warning.
  const std::string kept = "Kalvenstoke: ./tool.reg: the value ";
  const std::string tail = ", which the installer cannot write; it is stored as binary\n";
  const std::string script = "Software\\Kalvenstoke Tests\\Script has the type ";
  EXPECT_EQ(WithoutExplainedWarnings(pack.err), kept + "\"Qword\" of " + script + "hex(b)" + tail + kept +
                                                    "\"None\" of " + script + "hex(0)" + tail + kept +
                                                    "\"BigEndian\" of " + script + "hex(5)" + tail);

  WinePrefix wine(dir.path());
  std::string failure;
  ASSERT_TRUE(wine.Create(&failure)) << failure;
  std::cout << "[   wine   ] fresh prefix made in " << wine.creationSeconds() << " s\n";
  // What the script deletes: two values of one key (a third stays), and a
  // key with a subkey.
  for (const std::vector<std::string>& add :
       std::vector<std::vector<std::string>>{{kOldKey, "/v", "Gone", "/d", "x"},
                                             {kOldKey, "/v", "Stay", "/d", "y"},
                                             {kOldKey, "/ve", "/d", "old default"},
                                             {kLegacyKey + std::string("\\Sub"), "/v", "Deep", "/d", "z"}}) {
    // The first round gives: reg add HKCU\Software\Kalvenstoke Tests\Old /v Gone /d x /f. The
    // switch /ve means the default value, and /f keeps reg from asking before it overwrites.
    std::vector<std::string> command{"reg", "add"};
    command.insert(command.end(), add.begin(), add.end());
    command.push_back("/f");
    ASSERT_EQ(wine.Run(command).status, 0) << add[0];
  }
  // Proof that the key to be deleted was there; without it the check for its absence after the
  // install could pass for the wrong reason.
  ASSERT_TRUE(wine.QueryKey(kLegacyKey + std::string("\\Sub")));

  // msiexec runs without any window (/qn) and writes a verbose log (/l*v), which becomes the
  // failure text below. It takes Windows paths, hence the conversion of both.
  scenario::Result install = wine.Msiexec(
      {"/i", WinePrefix::WindowsPath(dir / "app.msi"), "/qn", "/l*v", WinePrefix::WindowsPath(dir / "install.log")});
  ASSERT_EQ(install.status, 0) << ReadFile(dir / "install.log");
  std::cout << "[   wine   ] installed in " << wine.lastSeconds() << " s\n";
  // The folder name is the product's name with its version, "Script Probe 1.0", not the NAME of
  // the DIRECTORY element.
  ASSERT_TRUE(Exists(wine.ProgramFilesFolder() + "/Script Probe 1.0/a.txt"));

  auto values = wine.QueryKey(kScriptKey);
  // The query answers an optional; the test must stop here if it is empty, as it is dereferenced
  // below.
  ASSERT_TRUE(values) << kScriptKey;
  // Only real references are replaced: [ProductName] in "Mixed" becomes "Script Probe 1.0" while
  // [open("%1")] and [%1] stay as text, and [#a.txt] becomes the installed path. The bytes
  // 41,00,5b,00,31,00,5d,00,00,00 of "HexString" read as "A[1]". In "List" each \0 is the
  // separator that reg prints, so two in a row stand for the empty string between a and b.
  const RegistryKey expected = {
      {"(Default)", {"REG_SZ", "default [x y]"}},
      {"Literal", {"REG_SZ", "[ViewFolder(\"%l\", %I, %S)]"}},
      {"Mixed", {"REG_SZ", "Script Probe 1.0 [open(\"%1\")] x]y [%1]"}},
      {"Program", {"REG_SZ", "C:\\Program Files (x86)\\Script Probe 1.0\\a.txt"}},
      {"Hash", {"REG_SZ", "#1 choice"}},
      {"Blank", {"REG_SZ", ""}},
      {"Count", {"REG_DWORD", "0x1f"}},
      {"Negative", {"REG_DWORD", "0xffffffff"}},
      {"Blob", {"REG_BINARY", "0102FF"}},
      {"Empty", {"REG_BINARY", ""}},
      {"HexString", {"REG_SZ", "A[1]"}},
      {"Expand", {"REG_EXPAND_SZ", "%TEMP%\\[x y]"}},
      {"HexDword", {"REG_DWORD", "0x2a"}},
      {"List", {"REG_MULTI_SZ", "a\\0\\0b"}},
      {"Qword", {"REG_BINARY", "0100000000000000"}},
      {"None", {"REG_BINARY", "01"}},
      {"BigEndian", {"REG_BINARY", "00000001"}},
  };
  // Compares the key as a whole, so a value too many fails as well. That covers "Dropped", which
  // the script writes and then deletes.
  EXPECT_EQ(*values, expected);
  // Here the brackets stand in the key's path and in the value's name, where they have to survive
  // the install just as in a value's data.
  EXPECT_EQ(wine.QueryKey(kBracketKey), (RegistryKey{{"[n 1]", {"REG_SZ", "v"}}}));
  EXPECT_EQ(wine.QueryKey(kSecondKey), (RegistryKey{{"From", {"REG_SZ", "the second script"}}}));
  // Both deletions are shown by what is left: neither "Gone" nor the default value, only the value
  // that the script does not mention.
  EXPECT_EQ(wine.QueryKey(kOldKey), (RegistryKey{{"Stay", {"REG_SZ", "y"}}}));
  // A subkey cannot exist without its parent, so this covers Sub as well.
  EXPECT_FALSE(wine.QueryKey(kLegacyKey));

  scenario::Result uninstall = wine.Msiexec(
      {"/x", WinePrefix::WindowsPath(dir / "app.msi"), "/qn", "/l*v", WinePrefix::WindowsPath(dir / "uninstall.log")});
  ASSERT_EQ(uninstall.status, 0) << ReadFile(dir / "uninstall.log");
  // The removal takes back what the install wrote. A key left without values or subkeys is gone
  // too, so the query comes back empty.
  EXPECT_FALSE(wine.QueryKey(kScriptKey));
  EXPECT_FALSE(wine.QueryKey(kSecondKey));
}

// Roots written short and in any case, as people write scripts by hand.
const char16_t* const kShortRootsScript =
    uR"(Windows Registry Editor Version 5.00

[HKCU\Software\Kalvenstoke Tests\Short Roots]
"Where"="HKCU"

[hkey_current_user\Software\Kalvenstoke Tests\Short Roots\Lower]
@="lower-case root"

[HKLM\Software\Kalvenstoke Tests\Short Roots]
"Where"="HKLM"

[hkcr\.kalvenstoketest]
@="KalvenstokeTest.File"

[-HKCU\Software\Kalvenstoke Tests\Old Version]
)";

// The sections of a key's export, one a key, but for Wine's volatile keys,
// which come and go as programs start.
std::vector<std::string> Sections(const std::string& exported) {
  std::vector<std::string> sections;
  // Cuts at blank lines: "A\r\n\r\nB" gives "A", then continues 4 characters on and gives "B".
  // With no further blank line the rest is one section, and start becomes npos, which ends the
  // loop. An export that ends in a blank line leaves no empty section behind.
  for (std::size_t start = 0; start < exported.size();) {
    std::size_t end = exported.find("\r\n\r\n", start);
    std::string section = exported.substr(start, end - start);
    // Looks for the path anywhere in the section, so subkeys of the volatile key are dropped along
    // with it.
    if (section.find("\\Software\\Wine\\Temporary System Parameters") == std::string::npos) sections.push_back(section);
    start = end == std::string::npos ? end : end + 4;
  }
  return sections;
}

// Shows that each spelling of a root reaches the right hive, and that install and removal together
// leave the user's other settings alone. The export before the install has to come after the added
// keys, as it is the state that the end is measured against.
TEST(WineInstall, ShortRootsLandWhereTheyBelongAndTheUsersSoftwareKeyStays) {
  REQUIRE_WINE();
  TempDir dir;
  WriteFile(dir / "files/Short Roots/a.txt", "text");
  WriteFile(dir / "roots.reg", EditorExport(kShortRootsScript));
  // One component owns the whole script, so the values under all three roots are installed and
  // removed together.
  WriteFile(dir / "app.xml", R"(<KALVENSTOKE>
  <HEADER><NAME>Short Roots</NAME><VERSION>1.0</VERSION>
    <PRODUCTCODE>{0F6B2C41-7D3A-4E58-9B61-2C4D5E6F7A81}</PRODUCTCODE><MANUFACTURER>Kalvenstoke Tests</MANUFACTURER>
    <UPGRADECODE>{0F6B2C41-7D3A-4E58-9B61-2C4D5E6F7A82}</UPGRADECODE>
    <PACKAGECODE>{0F6B2C41-7D3A-4E58-9B61-2C4D5E6F7A83}</PACKAGECODE></HEADER>
  <INSTALL>
    <DIRECTORY><LOCALPATH>files</LOCALPATH><NAME>Short Roots</NAME><SHORTNAME>SHORTROO</SHORTNAME>
      <FILE><NAME>a.txt</NAME><SHORTNAME>A.TXT</SHORTNAME><SIZE>4</SIZE><COMPONENT>Main</COMPONENT></FILE>
    </DIRECTORY>
    <COMPONENT><NAME>Main</NAME><DIRECTORY>files_Short Roots</DIRECTORY>
      <GUID>{0F6B2C41-7D3A-4E58-9B61-2C4D5E6F7A84}</GUID></COMPONENT>
    <COMPONENT><NAME>Settings</NAME><DIRECTORY>files_Short Roots</DIRECTORY>
      <GUID>{0F6B2C41-7D3A-4E58-9B61-2C4D5E6F7A85}</GUID></COMPONENT>
    <FEATURE><NAME>Everything</NAME><TITLE>Everything</TITLE><LEVEL>1</LEVEL></FEATURE>
    <FEATURECOMPONENT><FEATURE>Everything</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>
    <FEATURECOMPONENT><FEATURE>Everything</FEATURE><COMPONENT>Settings</COMPONENT></FEATURECOMPONENT>
  </INSTALL>
  <SUPPORTFILES>
    <REGFILE><LOCALPATH>.</LOCALPATH><NAME>roots.reg</NAME><COMPONENT>Settings</COMPONENT></REGFILE>
  </SUPPORTFILES>
</KALVENSTOKE>
)");
  fs::create_directories(dir / "staging");
  scenario::Result pack =
      RunProgramIn(dir.path(), {BuildDir() + "/kalvenstoke-pack", "app.xml"}, {"TMPDIR=" + dir / "staging"});
  ASSERT_EQ(pack.status, 0) << pack.err;

  WinePrefix wine(dir.path());
  std::string failure;
  ASSERT_TRUE(wine.Create(&failure)) << failure;
  std::cout << "[   wine   ] fresh prefix made in " << wine.creationSeconds() << " s\n";
  // A key of the user's beside the product's, and one that the script
  // deletes.
  const std::string shortRoots = "HKCU\\Software\\Kalvenstoke Tests\\Short Roots";
  const std::string oldVersion = "HKCU\\Software\\Kalvenstoke Tests\\Old Version";
  // This key shares its parent, Kalvenstoke Tests, with the product's keys. A removal that took
  // the parent would take it too and show up in the comparison of the exports.
  ASSERT_EQ(wine.Run({"reg", "add", "HKCU\\Software\\Kalvenstoke Tests\\Keep", "/v", "Mine", "/d", "y", "/f"}).status,
            0);
  ASSERT_EQ(wine.Run({"reg", "add", oldVersion, "/v", "Old", "/d", "x", "/f"}).status, 0);
  // Taken with Keep and Old Version in place and nothing of the product installed yet.
  std::optional<std::string> softwareBefore = wine.ExportKey("HKCU\\Software");
  ASSERT_TRUE(softwareBefore);

  scenario::Result install = wine.Msiexec(
      {"/i", WinePrefix::WindowsPath(dir / "app.msi"), "/qn", "/l*v", WinePrefix::WindowsPath(dir / "install.log")});
  ASSERT_EQ(install.status, 0) << ReadFile(dir / "install.log");
  // Only the values of the key itself are compared; its subkey Lower is read separately.
  EXPECT_EQ(wine.QueryKey(shortRoots), (RegistryKey{{"Where", {"REG_SZ", "HKCU"}}}));
  EXPECT_EQ(wine.QueryKey(shortRoots + "\\Lower"), (RegistryKey{{"(Default)", {"REG_SZ", "lower-case root"}}}));
  EXPECT_FALSE(wine.QueryKey(oldVersion));
  EXPECT_EQ(wine.QueryKey("HKLM\\Software\\Kalvenstoke Tests\\Short Roots"),
            (RegistryKey{{"Where", {"REG_SZ", "HKLM"}}}));
  EXPECT_EQ(wine.QueryKey("HKCR\\.kalvenstoketest"), (RegistryKey{{"(Default)", {"REG_SZ", "KalvenstokeTest.File"}}}));

  scenario::Result uninstall = wine.Msiexec(
      {"/x", WinePrefix::WindowsPath(dir / "app.msi"), "/qn", "/l*v", WinePrefix::WindowsPath(dir / "uninstall.log")});
  ASSERT_EQ(uninstall.status, 0) << ReadFile(dir / "uninstall.log");
  // The export covers HKCU alone, so the keys under the other two roots are checked by name.
  EXPECT_FALSE(wine.QueryKey("HKLM\\Software\\Kalvenstoke Tests\\Short Roots"));
  EXPECT_FALSE(wine.QueryKey("HKCR\\.kalvenstoketest"));
  // All of the user's software settings are as before, but for the key the
  // script deletes.
  std::optional<std::string> softwareAfter = wine.ExportKey("HKCU\\Software");
  ASSERT_TRUE(softwareAfter);
  std::vector<std::string> expected = Sections(*softwareBefore);
  // Removes sections equal to the whole text: heading, CR LF and the one value, without the line
  // end that Sections cut off.
  std::erase(expected, "[HKEY_CURRENT_USER\\Software\\Kalvenstoke Tests\\Old Version]\r\n\"Old\"=\"x\"");
  // Exactly one section must have matched. If the export spelt the key differently, nothing would
  // be erased and this line would tell so.
  EXPECT_EQ(Sections(*softwareBefore).size(), expected.size() + 1);
  // Vectors compare in order, so the sections must also follow one another as before.
  EXPECT_EQ(Sections(*softwareAfter), expected);
}

}  // namespace
