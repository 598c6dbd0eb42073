#include "base/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Trim, TableOfTexts) {
  struct Case {
    std::string_view text, trimmed, start, end, both;
  };
  const Case cases[] = {
      {" \ta b\t ", kBlanks, "a b\t ", " \ta b", "a b"},
      {"ab", kBlanks, "ab", "ab", "ab"},
      {" \t ", kBlanks, "", "", ""},
      {"", kBlanks, "", "", ""},
      // Line breaks are blanks only where the caller says so.
      {"\r\n x \n", kBlanks, "\r\n x \n", "\r\n x \n", "\r\n x \n"},
      {"\r\n x\t\n", " \r\n", "x\t\n", "\r\n x\t", "x\t"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimStart(c.text, c.trimmed), c.start) << c.text;
    EXPECT_EQ(TrimEnd(c.text, c.trimmed), c.end) << c.text;
    EXPECT_EQ(Trim(c.text, c.trimmed), c.both) << c.text;
  }
}

TEST(CaseBlind, LettersOfEveryScriptWithCase) {
  struct Case {
    std::string_view a, b;
    bool equal, aStartsWithB;
  };
  const Case cases[] = {
      {"MainFiles", "mainfiles", true, true},
      {"MainFiles", "mainfile", false, true},
      {"mainfile", "MainFiles", false, false},
      {"", "", true, true},
      {"x", "", false, true},
      // Neighbours of the letters in the code table are no letters.
      {"[@", "{`", false, false},
      {"\xc3\x84pfel", "\xc3\xa4pfel", true, true},              // Äpfel, äpfel
      {"\xc5\x90r\xc3\xa9s", "\xc5\x91R\xc3\x89S", true, true},  // Őrés, őRÉS
      {"Stra\xc3\x9f"
       "e",
       "STRASSE", false, false},  // Straße: ß is no SS
      {"\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82.txt", "\xd0\x9e\xd0\xa2\xd0\xa7\xd0\x81\xd0\xa2.TXT", true,
       true},  // Отчёт, ОТЧЁТ
      {"\xd0\x9e\xd1\x82\xd1\x87\xd0\xb5\xd1\x82", "\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82", false,
       false},                                                               // е is no ё
      {"\xd1\x97\xd0\xb6\xd0\xb0", "\xd0\x87\xd0\x96\xd0\x90", true, true},  // їжа, ЇЖА
      {"\xcf\x83\xce\xbf\xcf\x86\xcf\x8c\xcf\x82", "\xce\xa3\xce\x9f\xce\xa6\xce\x8c\xce\xa3", true,
       true},                                                                // σοφός, ΣΟΦΌΣ
      {"\xd5\xa3\xd6\x80\xd6\x84", "\xd4\xb3\xd5\x90\xd5\x94", true, true},  // գրք, ԳՐՔ
      {"\xe1\xba\xa1n", "\xe1\xba\xa0N", true, true},                        // ạn, ẠN
      {"\xef\xbc\xa1\xef\xbd\x82", "\xef\xbd\x81\xef\xbc\xa2", true, true},  // full-width Ab, aB
      {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac", true, true},  // 日本: no case
      // A byte that is no part of a UTF-8 character compares as itself.
      {"\xc4r", "\xc4R", true, true},
      {"\xc4", "\xe4", false, false},
      {"\xd0\x9e\xd1", "\xd0\xbe", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsCaseBlind(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(StartsWithCaseBlind(c.a, c.b), c.aStartsWithB) << c.a << " / " << c.b;
    EXPECT_EQ(LowerCase(c.a) == LowerCase(c.b), c.equal) << c.a << " / " << c.b;
  }
  EXPECT_EQ(LowerCase("Program Files \xc3\x84 [Z]@"), "program files \xc3\xa4 [z]@");
}

TEST(UpperCase, CapitalsThatCompareEqual) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"src_app [z]@", "SRC_APP [Z]@"},
      {"\xd0\x94\xd0\xbe\xd0\xba\xd1\x83\xd0\xbc\xd0\xb5\xd0\xbd\xd1\x82\xd1\x8b",
       "\xd0\x94\xd0\x9e\xd0\x9a\xd0\xa3\xd0\x9c\xd0\x95\xd0\x9d\xd0\xa2\xd0\xab"},  // Документы
      {"\xc3\xbf\xc3\xa4", "\xc5\xb8\xc3\x84"},                                      // ÿä, ŸÄ
      {"\xcf\x82\xcf\x83", "\xce\xa3\xce\xa3"},                                      // final and plain sigma
      {"\xc3\x9f", "\xc3\x9f"},                                                      // ß has no one capital
      {"\xc4\xb1", "\xc4\xb1"},                                                      // ı: I is i's capital
      {"\xe6\x97\xa5\xff", "\xe6\x97\xa5\xff"},
  };
  for (const auto& [text, upper] : cases) {
    EXPECT_EQ(UpperCase(text), upper) << text;
    EXPECT_TRUE(EqualsCaseBlind(UpperCase(text), text)) << text;
  }
}

TEST(Quote, WrapsInDoubleQuotes) {
  const std::pair<std::string_view, std::string> cases[] = {{"a b", "\"a b\""}, {"", "\"\""}, {"\"", "\"\"\""}};
  for (const auto& [text, quoted] : cases) EXPECT_EQ(Quote(text), quoted);
}

}  // namespace
