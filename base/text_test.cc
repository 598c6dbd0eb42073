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

TEST(CaseBlind, OnlyAsciiLettersChangeCase) {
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
      // UTF-8 bytes and neighbours of the letters in the code table stay.
      {"\xc3\x84pfel", "\xc3\xa4pfel", false, false},
      {"[@", "{`", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsCaseBlind(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(StartsWithCaseBlind(c.a, c.b), c.aStartsWithB) << c.a << " / " << c.b;
  }
  EXPECT_EQ(LowerCase("Program Files \xc3\x84 [Z]@"), "program files \xc3\x84 [z]@");
}

TEST(Quote, WrapsInDoubleQuotes) {
  const std::pair<std::string_view, std::string> cases[] = {{"a b", "\"a b\""}, {"", "\"\""}, {"\"", "\"\"\""}};
  for (const auto& [text, quoted] : cases) EXPECT_EQ(Quote(text), quoted);
}

}  // namespace
