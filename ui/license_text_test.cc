#include "ui/license_text.h"

#include <gtest/gtest.h>

namespace {

constexpr char kHeader[] = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Tahoma;}}\\f0\\fs16 ";

TEST(LicenseText, PlainTextBecomesAnRtfDocumentThatShowsItAsWritten) {
  const std::pair<std::string, std::string> cases[] = {
      {"Terms", "Terms"},
      {"a\\b {c}", "a\\\\b \\{c\\}"},
      {"one\ttab", "one\\tab tab"},
      // Every kind of line end is a paragraph break that keeps its bytes.
      {"one\r\ntwo\nthree\rfour", "one\\par\r\ntwo\\par\nthree\\par\rfour"},
      {"\r\n\r\n", "\\par\r\n\\par\r\n"},
      {"  indented", "  indented"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const auto& [plain, body] : cases) EXPECT_EQ(LicenseControlText(plain), kHeader + body + "}") << plain;
}

TEST(LicenseText, RtfStaysByteForByteAndAZeroByteEndsTheText) {
  const std::string rtf = "{\\rtf1\\ansi Terms\\par\r\nMore}";
  EXPECT_EQ(LicenseControlText(rtf), rtf);
  EXPECT_EQ(LicenseControlText(rtf + std::string("\0tail", 5)), rtf);
  EXPECT_EQ(LicenseControlText(std::string("Terms\0{\\rtf1}", 13)), kHeader + std::string("Terms}"));
  EXPECT_EQ(LicenseControlText(std::string("\0Terms", 6)), "");
  EXPECT_EQ(LicenseControlText(""), "");
  // Only a document that starts as RTF is taken as one.
  EXPECT_EQ(LicenseControlText(" {\\rtf1 x}"), kHeader + std::string(" \\{\\\\rtf1 x\\}}"));
}

}  // namespace
