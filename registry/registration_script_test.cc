#include "registry/registration_script.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(ValueInInstallerNotation, EveryTypeOfTheEditor) {
  const std::pair<const char*, const char*> cases[] = {
      {R"("[INSTALLDIR]")", "[INSTALLDIR]"},
      {R"("C:\\Program Files\\Acme\\")", R"(C:\Program Files\Acme\)"},
      {R"("\\\\server\\share")", R"(\\server\share)"},
      {R"("say \"hi\"")", R"(say "hi")"},
      {R"("a\"")", R"(a")"},
      {R"("\\\"")", R"(\")"},
      {R"("a\tb")", R"(a\tb)"},  // only \\ and \" are escapes
      {R"("#1 tool")", "##1 tool"},
      {R"("##")", "###"},
      {R"("")", ""},
      {"dword:0000001f", "#31"},
      {"dword:00000000", "#0"},
      {"DWORD:0000000A", "#10"},
      {"dword:7fffffff", "#2147483647"},
      {"dword:80000000", "#-2147483648"},
      {"dword:ffffffff", "#-1"},
      {"hex:01,02,0a,FF", "#x01020aff"},
      {"hex:01, 02,\t03", "#x010203"},
      {"hex:", R"(#x[\[]~[\]])"},  // formats to nothing, even twice
      {"hex(3):de,ad", "#xdead"},
      {"hex(1):41,00,5b,00,31,00,5d,00,00,00", R"(A[\[]1[\]])"},
      {"hex(1):23,00,00,00", "##"},
      {"hex(1):", ""},
      {"hex(4):1f,00,00,00", "#31"},
      {"hex(4):ff,ff,ff,ff", "#-1"},
      // %SystemRoot%\a in UTF-16LE with its terminating zero.
      {"hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,25,00,5c,00,61,00,00,00",
       R"(#%%SystemRoot%\a)"},
      {"hex(2):", "#%"},
      {"hex(2):5b,00,25,00,31,00,5d,00,00,00", R"(#%[\[]%1[\]])"},
      {"hex(7):6f,00,6e,00,65,00,00,00,74,00,77,00,6f,00,00,00,00,00", "one[~]two"},
      {"hex(7):61,00,00,00,62,00,00,00,63,00,00,00,00,00", "a[~]b[~]c"},
      {"hex(7):6f,00,6e,00,65,00,00,00,00,00", "[~]one[~]"},  // still a list
      {"hex(7):00,00", "[~]"},
      {"hex(7):", "[~]"},
      // Empty strings inside the list stay, and so do the strings after them;
      // one at either end makes the list take [~] at both ends.
      {"hex(7):61,00,00,00,00,00,62,00,00,00,00,00", "a[~][~]b"},
      {"hex(7):61,00,00,00,00,00,62,00,00,00", "a[~][~]b"},  // without the list's final zero
      {"hex(7):00,00,61,00,00,00,00,00", "[~][~]a[~]"},
      {"hex(7):5b,00,78,00,20,00,5d,00,00,00,79,00,00,00,00,00", R"([\[]x [\]][~]y)"},
      {R"("[ViewFolder(\"%l\", %I, %S)]")", R"([\[]ViewFolder("%l", %I, %S)[\]])"},
      {R"("#[x y]")", R"(##[\[]x y[\]])"},
      // Nothing the editor writes: text, quotes trimmed, backslash pairs collapsed, kept whole.
      {"1234", "1234"},
      {"[a b]", R"([\[]a b[\]])"},
      {R"("unclosed)", "unclosed"},
      {R"(C:\\dir)", R"(C:\dir)"},
      {"dword:xyz", "dword:xyz"},
      {"dword:123456789", "dword:123456789"},
      {"hex:zz", "hex:zz"},
      {"hex(2:00", "hex(2:00"},
      {"", ""},
  };
  for (const auto& [part, expected] : cases) {
    auto value = ValueInInstallerNotation(part, ScriptStrings::kUtf16Le);
    ASSERT_TRUE(value) << part;
    EXPECT_EQ(*value, expected) << part;
  }
  EXPECT_FALSE(ValueInInstallerNotation("-", ScriptStrings::kUtf16Le));
  EXPECT_FALSE(ValueInInstallerNotation(" - ", ScriptStrings::kUtf16Le));
}

TEST(ValueInInstallerNotation, TypesTheInstallerCannotWriteAreKeptAsBinary) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"hex(0):", R"(#x[\[]~[\]])", "hex(0)"},
      {"hex(0):01", "#x01", "hex(0)"},
      {"hex(5):00,00,00,1f", "#x0000001f", "hex(5)"},
      {"hex(b):01,00,00,00,00,00,00,00", "#x0100000000000000", "hex(b)"},
      {"HEX(FFFF0001):ab", "#xab", "HEX(FFFF0001)"},
      {"hex(4):01,02", "#x0102", "hex(4)"},  // a dword of two bytes
      {"hex(3):01", "#x01", ""},
      {"hex:01", "#x01", ""},
      {"hex(1):41,00", "A", ""},
      {"hex(4):01,00,00,00", "#1", ""},
      {"dword:00000001", "#1", ""},
      {R"("text")", "text", ""},
  };
  for (const auto& [part, expected, type] : cases) {
    std::string keptAsBinary;
    EXPECT_EQ(ValueInInstallerNotation(part, ScriptStrings::kUtf16Le, &keptAsBinary), expected) << part;
    EXPECT_EQ(keptAsBinary, type) << part;
  }
}

TEST(EscapeLiteralBrackets, ReferencesStayEverythingElseArrivesAsWritten) {
  const std::pair<const char*, const char*> cases[] = {
      // The installer's references.
      {"[INSTALLDIR]bin", "[INSTALLDIR]bin"},
      {"[_Private.Name2]", "[_Private.Name2]"},
      {"[#app.exe] [#Read Me.txt] [!app.exe]", "[#app.exe] [#Read Me.txt] [!app.exe]"},
      {"[$MainFiles]", "[$MainFiles]"},
      {"[%SystemRoot] [%ProgramFiles(x86)] [%MY-VAR]", "[%SystemRoot] [%ProgramFiles(x86)] [%MY-VAR]"},
      {R"([\[]x[\]] [\n])", R"([\[]x[\]] [\n])"},
      {"a[~]b", "a[~]b"},
      {"{[ProductName]} {GUID}", "{[ProductName]} {GUID}"},
      // Square brackets that form no reference.
      {"[ViewFolder(%l, %I, %S)]", R"([\[]ViewFolder(%l, %I, %S)[\]])"},
      {R"([open("%1")])", R"([\[]open("%1")[\]])"},
      {"[%1]", R"([\[]%1[\]])"},
      {"[1]", R"([\[]1[\]])"},
      {"[]", R"([\[][\]])"},
      {"[a b]", R"([\[]a b[\]])"},
      {"[$Main Files]", R"([\[]$Main Files[\]])"},
      {"[#]", R"([\[]#[\]])"},
      {"[~x]", R"([\[]~x[\]])"},
      {"[\ab]", R"([\[]b[\]])"},
      {"a]b[c", R"(a[\]]b[\[]c)"},
      {"[[Indirect]]", R"([\[][Indirect][\]])"},
      {"[#unclosed", R"([\[]#unclosed)"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(EscapeLiteralBrackets(text), expected) << text;
}

TEST(ValueInInstallerNotation, EightBitStringsOfRegedit4) {
  EXPECT_EQ(ValueInInstallerNotation("hex(2):25,57,49,4e,44,49,52,25,5c,fc,00", ScriptStrings::kEightBit),
            "#%%WINDIR%\\\xC3\xBC");
  EXPECT_EQ(ValueInInstallerNotation("hex(7):61,00,62,00,00", ScriptStrings::kEightBit), "a[~]b");
}

TEST(RootFromHiveName, TableOfRoots) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"HKEY_CLASSES_ROOT", 0},
      {"HKEY_CURRENT_USER", 1},
      {"HKEY_LOCAL_MACHINE", 2},
      {"HKEY_USERS", 3},
      {"hkey_current_user", 1},
      {"Hkey_Local_Machine", 2},
      {"HKCR", 0},
      {"hkcu", 1},
      {"HKLM", 2},
      {"HkU", 3},
      {"HKEY_CURENT_USER", std::nullopt},
      {"HKEY_CURRENT_CONFIG", std::nullopt},
      {"HKCC", std::nullopt},
      {"HKEY_PERFORMANCE_DATA", std::nullopt},
      {"HKEY_CURRENT_USER ", std::nullopt},
      {" HKCU", std::nullopt},
      {"HKEY_USERSX", std::nullopt},
      {"HKEY_USER", std::nullopt},
      {"HKEY", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [hive, root] : cases) EXPECT_EQ(RootFromHiveName(hive), root) << hive;
}

TEST(TrimQuotesAndCollapseBackslashes, Tables) {
  const std::pair<const char*, const char*> trims[] = {
      {R"(""a"b"")", R"(a"b)"}, {R"(""")", ""}, {"abc", "abc"}, {R"("a)", "a"}, {"", ""},
  };
  for (const auto& [text, expected] : trims) EXPECT_EQ(TrimQuotes(text), expected) << text;

  const std::pair<const char*, const char*> collapses[] = {
      {R"(C:\\Tools\\x)", R"(C:\Tools\x)"},
      {R"(a\\\b)", R"(a\\b)"},
      {R"(a\\\\b)", R"(a\\b)"},
      {R"(\)", R"(\)"},
      {R"(\a\)", R"(\a\)"},
      {"", ""},
  };
  for (const auto& [text, expected] : collapses) {
    std::string copy = text;
    EXPECT_EQ(&CollapseBackslashes(copy), &copy);
    EXPECT_EQ(copy, expected) << text;
  }
}

struct Expected {
  int root;
  const char* keyPath;
  const char* name;
  const char* value;
};

void ExpectValues(const std::string& script, const std::vector<Expected>& expected) {
  RegistrationScript read = ReadRegistrationScript(script);
  EXPECT_TRUE(read.hasHeader) << script;
  EXPECT_FALSE(read.refusal) << read.refusal->reason;
  const std::vector<ScriptValue>& values = read.values;
  ASSERT_EQ(values.size(), expected.size()) << script;
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(values[i].root, expected[i].root) << i;
    EXPECT_EQ(values[i].keyPath, expected[i].keyPath) << i;
    EXPECT_EQ(values[i].name, expected[i].name) << i;
    EXPECT_EQ(values[i].value, expected[i].value) << i;
  }
}

TEST(ReadRegistrationScript, OneKeyWithHeaderAndEmptyLine) {
  ExpectValues(
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Acme\\Tool]\r\n"
      "\"InstallDir\"=\"[INSTALLDIR]\"\r\n",
      {{2, R"(Software\Acme\Tool)", "InstallDir", "[INSTALLDIR]"}});
}

TEST(ReadRegistrationScript, SectionsCommentsDeletionsAndContinuations) {
  const char* script = R"(Windows Registry Editor Version 5.00
"Early"="before any key"
[HKEY_CURRENT_USER\Software\Acme]
; a comment = with an equals sign, ending in C:\
@="default"
"Tool Path"="C:\\Tools\\"
"a=b"="equals in the name"
"say \"x\""="escaped name"
  "Indented" = "blanks around ="
"Gone"=-
a line without equals
"Bin"=hex:01,02,\
  03,04,\

; a comment inside the bytes
  05

[-HKEY_CURRENT_USER\Software\Acme\Old]
"Deleted"="with its key"
[HKEY_CLASSES_ROOT\.acme]
@="AcmeFile"
[HKLM\Software\Short]
Unquoted=value text
[HKEY_USERS\]
"Top"="empty key path"
)";
  ExpectValues(script, {
                           {1, R"(Software\Acme)", "", "default"},
                           {1, R"(Software\Acme)", "Tool Path", R"(C:\Tools\)"},
                           {1, R"(Software\Acme)", "a=b", "equals in the name"},
                           {1, R"(Software\Acme)", R"(say "x")", "escaped name"},
                           {1, R"(Software\Acme)", "Indented", "blanks around ="},
                           {1, R"(Software\Acme)", "Bin", "#x0102030405"},
                           {0, ".acme", "", "AcmeFile"},
                           {2, R"(Software\Short)", "Unquoted", "value text"},
                           {3, "", "Top", "empty key path"},
                       });
}

std::string Utf16(const std::string& ascii) {
  std::string bytes;
  for (char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

TEST(ReadRegistrationScript, OnlyAnExportWithTheEditorsHeaderIsRead) {
  const std::string body = "[HKEY_CURRENT_USER\\Software\\Acme]\r\n\"A\"=\"1\"\r\n";
  const std::pair<std::string, bool> cases[] = {
      {"Windows Registry Editor Version 5.00\r\n" + body, true},
      {"REGEDIT4\n" + body, true},
      {"\xFF\xFE" + Utf16("Windows Registry Editor Version 5.00\r\n" + body), true},
      {Utf16("Windows Registry Editor Version 5.00\r\n" + body), true},
      {"\xEF\xBB\xBFREGEDIT4\r\n" + body, true},
      {"REGEDIT4 \t\r\n" + body, true},
      {body, false},
      {"\xFF\xFE" + Utf16(body), false},
      {"Windows Registry Editor Version 4.00\r\n" + body, false},
      {"regedit4\r\n" + body, false},
      {" REGEDIT4\r\n" + body, false},
      {"; REGEDIT4\r\n" + body, false},
      {std::string("\x13\x8f\x00\xa2\x7f[HKEY_CURRENT_USER\\X]\n\"A\"=\"1\"", 30), false},
      {"", false},
  };
  for (const auto& [script, hasHeader] : cases) {
    RegistrationScript read = ReadRegistrationScript(script);
    EXPECT_EQ(read.hasHeader, hasHeader) << script;
    EXPECT_EQ(read.values.size(), hasHeader ? 1u : 0u) << script;
  }
}

TEST(ReadRegistrationScript, DeletionsTakeBackWhatTheyCover) {
  RegistrationScript read = ReadRegistrationScript(R"(Windows Registry Editor Version 5.00
[HKEY_CURRENT_USER\Software\Acme]
"Kept"="1"
"Dropped"="set, then deleted"
@="default, then deleted"
"dropped"=-
@=-
"Gone [old one]"=-
[HKEY_CURRENT_USER\Software\Acme\Legacy\Sub]
"Deep"="under the deleted key"
[HKEY_LOCAL_MACHINE\Software\Acme\Legacy]
"OtherHive"="stays"
[HKEY_CURRENT_USER\Software\Acme\LegacyTools]
"Sibling"="stays"
[-HKEY_CURRENT_USER\Software\ACME\legacy]
"Ignored"="below a key deletion"
[HKEY_CURRENT_USER\Software\Acme\Legacy]
"Again"="written after the deletion"
)");
  ASSERT_TRUE(read.hasHeader);
  std::vector<std::string> values;
  for (const ScriptValue& value : read.values) values.push_back(value.keyPath + "|" + value.name);
  EXPECT_EQ(values,
            (std::vector<std::string>{R"(Software\Acme|Kept)", R"(Software\Acme\Legacy|OtherHive)",
                                      R"(Software\Acme\LegacyTools|Sibling)", R"(Software\Acme\Legacy|Again)"}));
  ASSERT_EQ(read.deletions.size(), 4u);
  const std::tuple<int, const char*, bool, const char*> expected[] = {
      {1, R"(Software\Acme)", false, "dropped"},
      {1, R"(Software\Acme)", false, ""},
      {1, R"(Software\Acme)", false, R"(Gone [\[]old one[\]])"},
      {1, R"(Software\ACME\legacy)", true, ""},
  };
  for (std::size_t i = 0; i < read.deletions.size(); ++i) {
    const auto& [root, keyPath, wholeKey, name] = expected[i];
    EXPECT_EQ(read.deletions[i].root, root) << i;
    EXPECT_EQ(read.deletions[i].keyPath, keyPath) << i;
    EXPECT_EQ(read.deletions[i].wholeKey, wholeKey) << i;
    EXPECT_EQ(read.deletions[i].name, name) << i;
  }
}

TEST(ReadRegistrationScript, KeyPathsAndNamesArriveAsWritten) {
  // A bracketed identifier is a property; the installer resolves it.
  ExpectValues("REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Acme [32 bit]\\[Manufacturer]]\n\"[n 1]\"=\"v\"\n",
               {{1, R"(Software\Acme [\[]32 bit[\]]\[Manufacturer])", R"([\[]n 1[\]])", "v"}});
}

TEST(ReadRegistrationScript, NoKeyLineNoValues) {
  RegistrationScript read = ReadRegistrationScript("REGEDIT4\r\n\"A\"=\"1\"\r\n");
  EXPECT_TRUE(read.values.empty() && read.deletions.empty() && !read.refusal);
}

TEST(ReadRegistrationScript, ARootKeyWithoutBackslashOpensItsSection) {
  // The values below it belong to the root, not to the key before it.
  ExpectValues("REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Acme]\r\n\"A\"=\"1\"\r\n[hkcu]\r\n\"B\"=\"2\"\r\n",
               {{1, R"(Software\Acme)", "A", "1"}, {1, "", "B", "2"}});
}

TEST(ReadRegistrationScript, Regedit4ReadsStringBytesAsEightBit) {
  ExpectValues(
      "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Acme]\r\n\"Owner\"=\"M\xFCller\"\r\n"
      "\"Path\"=hex(2):25,54,45,4d,50,25,00\r\n",
      {{1, R"(Software\Acme)", "Owner", "M\xC3\xBCller"}, {1, R"(Software\Acme)", "Path", "#%%TEMP%"}});
}

// The script's text with every "<NUL>" made a NUL character.
std::string WithNuls(std::string text) {
  for (std::size_t at; (at = text.find("<NUL>")) != std::string::npos;) text.replace(at, 5, 1, '\0');
  return text;
}

// The body below the header and an empty line, so that it starts on line 3,
// as the editor exports it (UTF-16LE with its mark, CR LF) and as a
// REGEDIT4 file of 8-bit text.
std::vector<std::pair<const char*, std::string>> BothForms(const std::string& body) {
  std::string crlf;
  for (char c : body) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return {{"UTF-16LE", "\xFF\xFE" + Utf16("Windows Registry Editor Version 5.00\r\n\r\n" + crlf)},
          {"REGEDIT4", "REGEDIT4\r\n\r\n" + crlf}};
}

// A script that would change something other than what it says is refused
// whole, at its line, whichever form it has.
TEST(ReadRegistrationScript, RefusesWhatTheInstallerWouldReadOtherwise) {
  const std::string acme = "[HKEY_CURRENT_USER\\Software\\Acme]\n";
  const std::string noRoot =
      " is none that the installer writes: HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS (or "
      "HKCR, HKCU, HKLM, HKU)";
  const std::string nul = " holds a NUL character, where the installer's text would end";
  const std::string otherKey = ", so the registry may read it as another key";
  const std::string wholeKey =
      " would be read by the installer as the creation or removal of the whole key, not as a value";
  const struct {
    const char* what;
    std::string body;
    std::size_t line;
    std::string reason;
  } cases[] = {
      // A NUL anywhere in what the installer gets as text.
      {"a NUL in a deleted key's path", "[-HKEY_CURRENT_USER\\Software\\<NUL>Acme\\App]\n", 3,
       R"(the key path "Software\\0Acme\App")" + nul},
      {"a NUL in a written key's path", acme + "[HKLM\\Software\\Acme<NUL>]\n\"A\"=\"1\"\n", 4,
       R"(the key path "Software\Acme\0")" + nul},
      {"a NUL in a value name", acme + "\"Ver<NUL>sion\"=\"1\"\n", 4, R"(the value name "Ver\0sion")" + nul},
      {"a NUL in an unquoted value name", acme + "Ver<NUL>sion=1\n", 4, R"(the value name "Ver\0sion")" + nul},
      {"a NUL in a deleted value's name", acme + "\"Old<NUL>Name\"=-\n", 4, R"(the value name "Old\0Name")" + nul},
      {"a NUL in a string", acme + "\"Version\"=\"1<NUL>0\"\n", 4, R"(the value of "Version")" + nul},
      {"a NUL in the default value", acme + "@=\"<NUL>\"\n", 4, "the value of @" + nul},
      {"a NUL in a hex list", acme + "\"Bin\"=hex:01,<NUL>02\n", 4, R"(the value of "Bin")" + nul},
      {"a NUL in the root's name", "[HKEY_CURRENT_USER<NUL>\\Software]\n", 3,
       R"(the root key "HKEY_CURRENT_USER\0")" + noRoot},
      // Roots the installer does not have, or misspelt.
      {"a misspelt root", "[HKEY_CURENT_USER\\Software\\Acme]\n\"A\"=\"1\"\n", 3,
       R"(the root key "HKEY_CURENT_USER")" + noRoot},
      {"a misspelt root of a deletion", "[-HKEY_CURENT_USER\\Software\\Acme]\n", 3,
       R"(the root key "HKEY_CURENT_USER")" + noRoot},
      {"HKEY_CURRENT_CONFIG", "[HKEY_CURRENT_CONFIG\\Software\\Acme]\n", 3,
       R"(the root key "HKEY_CURRENT_CONFIG")" + noRoot},
      {"HKCC", "[-HKCC\\Software]\n", 3, R"(the root key "HKCC")" + noRoot},
      {"a root with a trailing blank", "[HKEY_CURRENT_USER \\Software]\n", 3,
       R"(the root key "HKEY_CURRENT_USER ")" + noRoot},
      {"an empty root", "[\\Software\\Acme]\n", 3, R"(the root key "")" + noRoot},
      {"an empty root of a deletion", "[-\\Software]\n", 3, R"(the root key "")" + noRoot},
      {"a bracketed line that names no root", acme + "\"A\"=\"1\"\n[Settings]\n\"B\"=\"2\"\n", 5,
       R"(the root key "Settings")" + noRoot},
      {"a key line without its bracket", "[-HKEY_CURRENT_USER\\Software\\AcmeX\n", 3,
       R"(the key line "[-HKEY_CURRENT_USER\Software\AcmeX" does not end with "]")"},
      // Deletions that would reach a root or an ancestor of the key written.
      {"a deletion of a root", "[-HKEY_CURRENT_USER\\]\n", 3,
       R"(the deletion of "HKEY_CURRENT_USER\" would delete a whole root key)"},
      {"a deletion of a root without backslash", "[-hkcu]\n", 3,
       R"(the deletion of "hkcu" would delete a whole root key)"},
      {"a deletion of a doubled backslash", "[-HKEY_LOCAL_MACHINE\\\\]\n", 3,
       R"(the key path "\" holds an empty key name)" + otherKey},
      {"a trailing backslash", "[-HKEY_CURRENT_USER\\Software\\]\n", 3,
       R"(the key path "Software\" holds an empty key name)" + otherKey},
      {"a trailing doubled backslash", "[-HKEY_CURRENT_USER\\Software\\\\]\n", 3,
       R"(the key path "Software\\" holds an empty key name)" + otherKey},
      {"a leading backslash", "[HKEY_CURRENT_USER\\\\Software]\n", 3,
       R"(the key path "\Software" holds an empty key name)" + otherKey},
      {"a doubled backslash inside", "[HKCU\\Software\\\\Acme]\n", 3,
       R"(the key path "Software\\Acme" holds an empty key name)" + otherKey},
      {"a key named .", "[-HKEY_CURRENT_USER\\Software\\.\\..]\n", 3,
       R"(the key path "Software\.\.." holds the key name ".")" + otherKey},
      {"a key named ..", "[HKEY_CURRENT_USER\\Software\\Acme\\..\\..\\x]\n", 3,
       R"(the key path "Software\Acme\..\..\x" holds the key name "..")" + otherKey},
      {"a value deletion in a root itself", "[HKEY_USERS\\]\n\"Top\"=-\n", 4,
       R"(the deletion of the value "Top" is in a root key itself, which no product owns)"},
      {"a deletion of the value -", acme + "\"-\"=-\n", 4,
       R"(the deletion of the value "-" would be read by the installer as the deletion of the whole key)"},
      {"an empty value named -", acme + "\"-\"=\"\"\n", 4, R"(the empty value "-")" + wholeKey},
      {"an empty value named *", acme + "\"*\"=hex(1):00,00\n", 4, R"(the empty value "*")" + wholeKey},
      {"an empty value named +", acme + "+=\n", 4, R"(the empty value "+")" + wholeKey},
      // Lines counted as an editor counts them: continued lines, comments
      // and empty lines included.
      {"after good values, a continued line and a comment",
       acme + "\"A\"=\"1\"\n\"Bin\"=hex:01,\\\n  02,\\\n  03\n\n; done\n[HKEY_CURENT_USER\\X]\n", 10,
       R"(the root key "HKEY_CURENT_USER")" + noRoot},
  };
  for (const auto& c : cases) {
    for (const auto& [form, script] : BothForms(WithNuls(c.body))) {
      SCOPED_TRACE(std::string(c.what) + ", " + form);
      RegistrationScript read = ReadRegistrationScript(script);
      EXPECT_TRUE(read.hasHeader);
      ASSERT_TRUE(read.refusal);
      EXPECT_EQ(read.refusal->line, c.line);
      EXPECT_EQ(read.refusal->reason, c.reason);
      EXPECT_TRUE(read.values.empty() && read.deletions.empty());
    }
  }
}

// What the reader ignores may hold a NUL, and what is sound around the
// refused forms stays: zeros in hex notation, short roots, "-" as a name of
// a value with text, the root's own values.
TEST(ReadRegistrationScript, SoundFormsBesideTheRefusedOnes) {
  const std::string body =
      "\"Early\"=\"<NUL>\"\n"
      "[hkcu\\Software\\Acme]\n"
      "; a comment <NUL>\n"
      "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
      "\"Str\"=hex(1):41,00,00,00,42,00,00,00\n"
      "\"-\"=\"dash\"\n"
      "[-HKEY_CURRENT_USER\\Software\\Acme\\Old]\n"
      "\"Skipped<NUL>\"=\"below a key deletion\"\n"
      "[HKCR\\.acme]\n"
      "@=\"AcmeFile\"\n"
      "[HKEY_CURRENT_USER\\]\n"
      "\"Top\"=\"in the root\"\n";
  for (const auto& [form, script] : BothForms(WithNuls(body))) {
    SCOPED_TRACE(form);
    ScriptStrings strings = std::string_view(form) == "REGEDIT4" ? ScriptStrings::kEightBit : ScriptStrings::kUtf16Le;
    RegistrationScript read = ReadRegistrationScript(script);
    ASSERT_FALSE(read.refusal) << read.refusal->reason;
    std::vector<std::string> values;
    for (const ScriptValue& value : read.values)
      values.push_back(std::to_string(value.root) + "|" + value.keyPath + "|" + value.name + "|" + value.value);
    // In a REGEDIT4 script the strings of hex bytes are 8-bit text, so each
    // 00 is a zero of its own there.
    std::string list = strings == ScriptStrings::kEightBit ? "[~]a[~][~][~]b[~][~][~][~]" : "a[~]b";
    EXPECT_EQ(values, (std::vector<std::string>{"1|Software\\Acme|List|" + list, "1|Software\\Acme|Str|A",
                                                "1|Software\\Acme|-|dash", "0|.acme||AcmeFile", "1||Top|in the root"}));
    ASSERT_EQ(read.deletions.size(), 1u);
    EXPECT_EQ(read.deletions[0].keyPath, R"(Software\Acme\Old)");
  }
}

TEST(VisibleText, ControlCharactersAreShown) {
  EXPECT_EQ(VisibleText(std::string("a\0b\x01\t\x7f\xC3\xBC", 8)), "a\\0b\\x01\\x09\\x7f\xC3\xBC");
}

}  // namespace
