#include "ui/license_text.h"

#include <gtest/gtest.h>

namespace {

constexpr char kHeader[] = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Tahoma;}}\\f0\\fs16 ";

TEST(LicenseText, PlainTextBecomesAnAsciiRtfDocumentThatShowsItAsWritten) {
  const std::pair<std::string, std::string> cases[] = {
      {"Terms", "Terms"},
      {"a\\b {c}", "a\\\\b \\{c\\}"},
      {"one\ttab", "one\\tab tab"},
      // Every kind of line end is a paragraph break that keeps its bytes.
      {"one\r\ntwo\nthree\rfour", "one\\par\r\ntwo\\par\nthree\\par\rfour"},
      {"\r\n\r\n", "\\par\r\n\\par\r\n"},
      {"  indented", "  indented"},
      // Letters beyond ASCII are Unicode escapes, whatever their script:
      // Latin, Cyrillic, Japanese (past U+7FFF the number is negative), and
      // a character past the basic plane as its two UTF-16 halves.
      {"caf\xC3\xA9", "caf\\u233?"},
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 {1}",
       "\\u1055?\\u1088?\\u1080?\\u1074?\\u1077?\\u1090? \\{1\\}"},
      {"\xE4\xBD\xBF\xE7\x94\xA8\xE8\xA8\xB1\xE8\xAB\xBE\r\n", "\\u20351?\\u29992?\\u-30159?\\u-29954?\\par\r\n"},
      {"\xF0\x9F\x98\x80", "\\u-10179?\\u-8704?"},
      // A byte order mark is no part of the text.
      {"\xEF\xBB\xBFTerms", "Terms"},
  };
  for (const auto& [plain, body] : cases) {
    Result<std::string> rtf = LicenseControlText(plain);
    ASSERT_TRUE(rtf) << plain << ": " << rtf.error();
    EXPECT_EQ(*rtf, kHeader + body + "}") << plain;
    for (char c : *rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << plain;
  }
}

TEST(LicenseText, PlainTextThatIsNotUtf8IsRefusedNamingTheByte) {
  const std::pair<std::string, std::string> cases[] = {
      {"caf\xE9 au lait", "byte 0xE9 at offset 3"},  // Windows-1252
      {"\xCF\xF0\xE8", "byte 0xCF at offset 0"},     // Windows-1251
      {"ok \xED\xA0\x80", "byte 0xED at offset 3"},  // a surrogate
      {"end \xE4\xBD", "byte 0xE4 at offset 4"},     // cut short
  };
  for (const auto& [plain, where] : cases) {
    Result<std::string> rtf = LicenseControlText(plain);
    ASSERT_FALSE(rtf) << plain;
    EXPECT_EQ(rtf.error(), "it is not UTF-8 text (" + where + "); save it as UTF-8 or as RTF");
  }
}

TEST(LicenseText, RtfStaysByteForByteAndAZeroByteEndsTheText) {
  const std::string rtf = "{\\rtf1\\ansi Terms\\par\r\nMore}";
  // An RTF document in a code page of its own keeps its bytes too.
  const std::string cyrillicRtf = "{\\rtf1\\ansi\\ansicpg1251 \xCF\xF0\xE8\\'e2\\u1077?}";
  const std::pair<std::string, std::string> cases[] = {
      {rtf, rtf},
      {cyrillicRtf, cyrillicRtf},
      {rtf + std::string("\0tail", 5), rtf},
      {std::string("Terms\0{\\rtf1}", 13), kHeader + std::string("Terms}")},
      {std::string("\0Terms", 6), ""},
      {"", ""},
      // Only a document that starts as RTF is taken as one.
      {" {\\rtf1 x}", kHeader + std::string(" \\{\\\\rtf1 x\\}}")},
  };
  for (const auto& [bytes, text] : cases) {
    Result<std::string> control = LicenseControlText(bytes);
    ASSERT_TRUE(control) << control.error();
    EXPECT_EQ(*control, text);
  }
}

}  // namespace
