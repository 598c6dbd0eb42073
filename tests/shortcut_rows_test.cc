// What a FILE's shortcuts say beyond their target: arguments, the folder
// they start in, their window and hot key, read back from the Shortcut
// table; the values that say nothing the installer can do refused with
// their element; and the links Wine's installer writes from them.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <optional>

#include "base/text.h"
#include "tests/scenario.h"
#include "tests/wine_prefix.h"

using namespace scenario;

namespace {

// run.cmd says everything, tool.cmd starts in the top folder, plain.cmd
// says nothing; `extra` goes into tool.cmd's FILE element.
void WriteProduct(const ProductFolder& product, const std::string& extra = "") {
  WriteFile(product.dir / "files/Shortcut Probe/run.cmd", "@echo off\r\n");
  WriteFile(product.dir / "files/Shortcut Probe/notes.txt", "notes\r\n");
  WriteFile(product.dir / "files/Shortcut Probe/bin/tool.cmd", "@echo off\r\n");
  WriteFile(product.dir / "files/Shortcut Probe/bin/plain.cmd", "@echo off\r\n");
  WriteFile(product.document(), R"(<KALVENSTOKE>
  <HEADER><NAME>Shortcut Probe</NAME><VERSION>1.0</VERSION><MANUFACTURER>Kalvenstoke Tests</MANUFACTURER>
    <PRODUCTCODE>)" + TestGuid("shortcut probe") +
                                    R"(</PRODUCTCODE></HEADER>
  <INSTALL>
    <DIRECTORY><LOCALPATH>files</LOCALPATH><NAME>Shortcut Probe</NAME><SHORTNAME>SHORTCUT</SHORTNAME>
      <FILE><NAME>run.cmd</NAME><SHORTNAME>RUN.CMD</SHORTNAME><COMPONENT>Main</COMPONENT>
        <DESCRIPTION>Probe Run</DESCRIPTION><SHORTCUT>DesktopFolder</SHORTCUT><SHORTCUT>ProgramGroup</SHORTCUT>
        <ARGUMENTS>--open "[#notes.txt]" [ProductName]</ARGUMENTS><SHOW>maximised</SHOW>
        <HOTKEY>Ctrl+Alt+K</HOTKEY></FILE>
      <FILE><NAME>notes.txt</NAME><SHORTNAME>NOTES.TXT</SHORTNAME><COMPONENT>Main</COMPONENT></FILE>
      <DIRECTORY><NAME>bin</NAME><SHORTNAME>BIN</SHORTNAME>
        <FILE><NAME>tool.cmd</NAME><SHORTNAME>TOOL.CMD</SHORTNAME><COMPONENT>Tools</COMPONENT>
          <SHORTCUT>ProgramGroup</SHORTCUT><WORKINGDIRECTORY>files_Shortcut Probe</WORKINGDIRECTORY>
          <SHOW>minimized</SHOW>)" + extra +
                                    R"(</FILE>
        <FILE><NAME>plain.cmd</NAME><SHORTNAME>PLAIN.CMD</SHORTNAME><COMPONENT>Tools</COMPONENT>
          <SHORTCUT>ProgramGroup</SHORTCUT></FILE>
      </DIRECTORY>
    </DIRECTORY>
    <COMPONENT><NAME>Main</NAME><DIRECTORY>files_Shortcut Probe</DIRECTORY><GUID>)" +
                                    TestGuid("shortcut probe main") + R"(</GUID></COMPONENT>
    <COMPONENT><NAME>Tools</NAME><DIRECTORY>files_Shortcut Probe_bin</DIRECTORY><GUID>)" +
                                    TestGuid("shortcut probe tools") + R"(</GUID></COMPONENT>
    <FEATURE><NAME>Complete</NAME><TITLE>Everything</TITLE><LEVEL>1</LEVEL></FEATURE>
    <FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>
    <FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Tools</COMPONENT></FEATURECOMPONENT>
  </INSTALL>
</KALVENSTOKE>
)");
}

TEST(ShortcutRows, ArgumentsFolderWindowAndHotkeyReachTheirColumns) {
  ProductFolder product;
  WriteProduct(product);
  scenario::Result run = product.BuildPass();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ExpectDocumentMatchesSchema(product.document());
  auto shortcuts = ExportTable(product.package(), "Shortcut");
  // Arguments, Hotkey, ShowCmd, WkDir: columns 6, 8, 11 and 12. The
  // arguments name the installed notes.txt by its File key (the second file
  // staged); a file's folder is where its shortcut starts unless it says.
  struct Case {
    std::string shortcut;
    std::string arguments, hotkey, showCommand, workingDirectory;
  };
  const Case cases[] = {
      {"run.cmd1", "--open \"[#_0000002.___]\" [ProductName]", "1611", "3", "FILES_SHORTCUTPROBE"},
      {"run.cmd2", "--open \"[#_0000002.___]\" [ProductName]", "1611", "3", "FILES_SHORTCUTPROBE"},
      {"tool.cmd1", "", "", "7", "FILES_SHORTCUTPROBE"},
      {"plain.cmd1", "", "", "", "FILES_SHORTCUTPROBE_BIN"},
  };
  for (const Case& c : cases) {
    Row row = FindRow(shortcuts, c.shortcut);
    ASSERT_EQ(row.size(), 12u) << c.shortcut;
    EXPECT_EQ(row[5], c.arguments) << c.shortcut;
    EXPECT_EQ(row[7], c.hotkey) << c.shortcut;
    EXPECT_EQ(row[10], c.showCommand) << c.shortcut;
    EXPECT_EQ(row[11], c.workingDirectory) << c.shortcut;
  }
}

// Each case replaces one element of run.cmd's FILE.
TEST(ShortcutRows, AnUnknownWindowABadHotkeyOrAFolderOfNoDirectoryIsRefused) {
  const std::string file = "/KALVENSTOKE/INSTALL/DIRECTORY/FILE[1]";
  struct Case {
    std::string replaced, by;
    std::string line;
  };
  const Case cases[] = {
      {"<SHOW>maximised</SHOW>", "<SHOW>hidden</SHOW>",
       file + "/SHOW \"hidden\": is no window a shortcut opens (normal, minimised or maximised)"},
      {"<HOTKEY>Ctrl+Alt+K</HOTKEY>", "<HOTKEY>K</HOTKEY>",
       file + "/HOTKEY \"K\": is no hot key: Ctrl, Alt and Shift joined by \"+\" to a letter, a digit or F1 to F24 (a "
              "letter or digit with Ctrl or Alt), such as Ctrl+Alt+K"},
      {"<HOTKEY>Ctrl+Alt+K</HOTKEY>", "<HOTKEY>Ctrl+Win+F25</HOTKEY>",
       file + "/HOTKEY \"Ctrl+Win+F25\": is no hot key: Ctrl, Alt and Shift joined by \"+\" to a letter, a digit or F1 "
              "to F24 (a letter or digit with Ctrl or Alt), such as Ctrl+Alt+K"},
      {"<SHOW>maximised</SHOW>", "<WORKINGDIRECTORY>Some Where</WORKINGDIRECTORY>",
       file +
           "/WORKINGDIRECTORY \"Some Where\": names no folder (a standard folder name, or a directory's key text: its "
           "flattened source folder)"},
      // The program group exists only through a shortcut placed in it.
      {"<SHORTCUT>ProgramGroup</SHORTCUT>", "<WORKINGDIRECTORY>ProgramGroup</WORKINGDIRECTORY>", ""},
  };
  for (const Case& c : cases) {
    ProductFolder product;
    WriteProduct(product);
    std::string document = ReadFile(product.document());
    std::size_t at = document.find(c.replaced);
    ASSERT_NE(at, std::string::npos);
    document.replace(at, c.replaced.size(), c.by);
    WriteFile(product.document(), document);
    scenario::Result run = product.BuildPass();
    if (c.line.empty()) {
      // tool.cmd and plain.cmd still make the program group.
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(FindRow(ExportTable(product.package(), "Shortcut"), "run.cmd1")[11], "ProgramGroup");
      continue;
    }
    EXPECT_EQ(run.status, 1) << c.by;
    // The schema's warning of a SHOW it does not know may come first.
    EXPECT_NE(run.err.find("Kalvenstoke: " + product.document() + ": " + c.line + "\n"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(product.package())) << c.by;
  }
}

// The fields of a shell link that the shortcut's row sets: the header's
// show command and hot key, and the working folder and arguments among its
// strings.
struct LinkFields {
  std::uint32_t showCommand = 0;
  std::uint16_t hotkey = 0;
  std::string workingDirectory;
  std::string arguments;
};

std::optional<LinkFields> ReadLink(const std::string& bytes) {
  auto u16 = [&](std::size_t at) -> std::optional<std::uint16_t> {
    if (at + 2 > bytes.size()) return std::nullopt;
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                                  << 8);
  };
  auto u32 = [&](std::size_t at) -> std::optional<std::uint32_t> {
    auto low = u16(at), high = u16(at + 2);
    if (!low || !high) return std::nullopt;
    return *low | static_cast<std::uint32_t>(*high) << 16;
  };
  constexpr std::uint32_t kHasIdList = 0x1, kHasLinkInfo = 0x2, kHasName = 0x4, kHasRelativePath = 0x8,
                          kHasWorkingDir = 0x10, kHasArguments = 0x20, kUnicode = 0x80;
  auto headerSize = u32(0), flags = u32(20), show = u32(60);
  auto hotkey = u16(64);
  if (!headerSize || *headerSize != 0x4C || !flags || !show || !hotkey) return std::nullopt;
  LinkFields fields{*show, *hotkey, "", ""};
  std::size_t at = 0x4C;
  if (*flags & kHasIdList) {
    auto size = u16(at);
    if (!size) return std::nullopt;
    at += 2 + *size;
  }
  if (*flags & kHasLinkInfo) {
    auto size = u32(at);
    if (!size) return std::nullopt;
    at += *size;
  }
  // The strings in their order; ASCII text is all the test writes.
  auto readString = [&]() -> std::optional<std::string> {
    auto count = u16(at);
    if (!count) return std::nullopt;
    at += 2;
    std::string text;
    for (std::uint16_t i = 0; i < *count; ++i) {
      auto unit = (*flags & kUnicode) ? u16(at) : std::optional<std::uint16_t>(static_cast<unsigned char>(bytes[at]));
      if (!unit || at >= bytes.size()) return std::nullopt;
      text += static_cast<char>(*unit);
      at += (*flags & kUnicode) ? 2 : 1;
    }
    // Wine counts the terminating NUL too.
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
  };
  for (std::uint32_t flag : {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments}) {
    if (!(*flags & flag)) continue;
    auto text = readString();
    if (!text) return std::nullopt;
    if (flag == kHasWorkingDir) fields.workingDirectory = *text;
    if (flag == kHasArguments) fields.arguments = *text;
  }
  return fields;
}

TEST(WineInstall, ShortcutLinksStartWhereAndHowTheDocumentSays) {
  REQUIRE_WINE();
  ProductFolder product;
  WriteProduct(product);
  scenario::Result pack = product.Pack();
  ASSERT_EQ(pack.status, 0) << pack.err;

  WinePrefix wine(product.dir.path());
  std::string failure;
  ASSERT_TRUE(wine.Create(&failure)) << failure;
  std::cout << "[   wine   ] fresh prefix made in " << wine.creationSeconds() << " s\n";
  scenario::Result install = wine.Msiexec({"/i", WinePrefix::WindowsPath(product.package()), "/qn", "/l*v",
                                           WinePrefix::WindowsPath(product.dir / "install.log")});
  ASSERT_EQ(install.status, 0) << ReadFile(product.dir / "install.log");

  const std::string group = wine.ProgramMenuFolder() + "/Shortcut Probe 1.0";
  const std::string programFiles =
      wine.ProgramFilesFolder().ends_with("(x86)") ? "C:\\Program Files (x86)" : "C:\\Program Files";
  const std::string folder = programFiles + "\\Shortcut Probe 1.0\\";
  struct Case {
    std::string link;
    LinkFields expected;
  };
  const Case cases[] = {
      // SW_SHOWMAXIMIZED, Ctrl+Alt+K; the arguments with the notes' path.
      {group + "/Probe Run.lnk", {3, 0x064B, folder, "--open \"" + folder + "notes.txt\" Shortcut Probe 1.0"}},
      // SW_SHOWMINNOACTIVE, started in the top folder, not bin.
      {group + "/tool.lnk", {7, 0, folder, ""}},
      {group + "/plain.lnk", {1, 0, folder + "bin\\", ""}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Exists(c.link)) << c.link;
    std::optional<LinkFields> fields = ReadLink(ReadFile(c.link));
    ASSERT_TRUE(fields) << c.link;
    EXPECT_EQ(fields->showCommand, c.expected.showCommand) << c.link;
    EXPECT_EQ(fields->hotkey, c.expected.hotkey) << c.link;
    // Wine may or may not end the folder with a backslash.
    std::string expectedFolder = c.expected.workingDirectory;
    std::string gotFolder = fields->workingDirectory;
    if (!gotFolder.empty() && gotFolder.back() != '\\') gotFolder += '\\';
    EXPECT_TRUE(EqualsCaseBlind(gotFolder, expectedFolder)) << c.link << ": " << fields->workingDirectory;
    EXPECT_EQ(fields->arguments, c.expected.arguments) << c.link;
  }
}

}  // namespace
