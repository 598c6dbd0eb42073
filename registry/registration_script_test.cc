#include "registry/registration_script.h"

#include <gtest/gtest.h>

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
      {"hex:", "#x"},
      {"hex(3):de,ad", "#xdead"},
      {"hex(0):", "#x"},
      {"hex(1):41,00,00,00", "#x41000000"},
      {"hex(4):1f,00,00,00", "#x1f000000"},
      {"hex(b):01,00,00,00,00,00,00,00", "#x0100000000000000"},
      // %SystemRoot%\a in UTF-16LE with its terminating zero.
      {"hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,25,00,5c,00,61,00,00,00",
       R"(#%%SystemRoot%\a)"},
      {"hex(2):", "#%"},
      {"hex(7):6f,00,6e,00,65,00,00,00,74,00,77,00,6f,00,00,00,00,00", "one[~]two"},
      {"hex(7):61,00,00,00,62,00,00,00,63,00,00,00,00,00", "a[~]b[~]c"},
      {"hex(7):6f,00,6e,00,65,00,00,00,00,00", "[~]one[~]"},  // still a list
      {"hex(7):00,00", "[~]"},
      {"hex(7):61,00,00,00,00,00,62,00,00,00", "[~]a[~]"},  // an empty string ends the list
      // Nothing the editor writes: text, quotes trimmed, backslash pairs collapsed, kept whole.
      {"1234", "1234"},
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

TEST(ValueInInstallerNotation, EightBitStringsOfRegedit4) {
  EXPECT_EQ(ValueInInstallerNotation("hex(2):25,57,49,4e,44,49,52,25,5c,fc,00", ScriptStrings::kEightBit),
            "#%%WINDIR%\\\xC3\xBC");
  EXPECT_EQ(ValueInInstallerNotation("hex(7):61,00,62,00,00", ScriptStrings::kEightBit), "a[~]b");
}

TEST(RootFromHiveName, TableOfHives) {
  const std::pair<const char*, int> cases[] = {
      {"HKEY_CLASSES_ROOT", 0},
      {"HKEY_CURRENT_USER", 1},
      {"HKEY_LOCAL_MACHINE", 2},
      {"HKEY_USERS", 3},
      {"HKLM", 2},
      {"hkey_current_user", 2},
      {"HKEY_CURRENT_CONFIG", 2},
      {"", 2},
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
  std::vector<ScriptValue> values = ReadRegistrationScript(script);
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
[NoBackslash]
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

TEST(ReadRegistrationScript, ByteOrderMarkBeforeTheKeyLine) {
  const std::string keyAndValue = "[HKEY_CURRENT_USER\\Software\\Acme]\n\"A\"=\"1\"\n";
  std::string utf16 = "\xFF\xFE";
  for (char c : keyAndValue) utf16 += std::string{c, '\0'};
  for (const std::string& script : {utf16, "\xEF\xBB\xBF" + keyAndValue})
    ExpectValues(script, {{1, R"(Software\Acme)", "A", "1"}});
}

TEST(ReadRegistrationScript, NoKeyLineNoValues) {
  for (const char* script : {"", "\r\n\r\n", "REGEDIT4\r\n\"A\"=\"1\"\r\n", "[HKEY_CURRENT_USER]\n\"A\"=\"1\"\n"})
    EXPECT_TRUE(ReadRegistrationScript(script).empty()) << script;
}

TEST(ReadRegistrationScript, Regedit4ReadsStringBytesAsEightBit) {
  ExpectValues(
      "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Acme]\r\n\"Owner\"=\"M\xFCller\"\r\n"
      "\"Path\"=hex(2):25,54,45,4d,50,25,00\r\n",
      {{1, R"(Software\Acme)", "Owner", "M\xC3\xBCller"}, {1, R"(Software\Acme)", "Path", "#%%TEMP%"}});
}

}  // namespace
