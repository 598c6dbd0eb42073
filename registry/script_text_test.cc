/*
 * Feeds raw byte strings to DecodeScriptText and compares the UTF-8 that comes out, covering the
 * choice between UTF-16LE and 8-bit text as well as malformed input.
 */
#include "registry/script_text.h"

#include <gtest/gtest.h>

namespace {

// Low byte first and no byte-order mark: cases that want one put it in front themselves.
std::string Utf16Le(const std::u16string& text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

TEST(DecodeScriptText, TableOfEncodings) {
  // Without a mark, a zero byte in the first line selects UTF-16LE; U+1F600 has one because its
  // low surrogate is 0xDE00. In 8-bit text a malformed sequence falls back one byte at a time: the
  // cut E2 82 becomes U+00E2 and U+201A.
  const struct {
    const char* what;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"UTF-16LE with its mark", "\xFF\xFE" + Utf16Le(u"[HKEY_USERS\\x]\r\n\u00fc\u20ac"),
       "[HKEY_USERS\\x]\r\n\xC3\xBC\xE2\x82\xAC"},
      {"UTF-16LE without a mark", Utf16Le(u"REGEDIT4"), "REGEDIT4"},
      {"trailing odd byte dropped", "\xFF\xFE" + Utf16Le(u"ab") + "c", "ab"},
      {"surrogate pair", Utf16Le(u"\U0001F600"), "\xF0\x9F\x98\x80"},
      {"lone surrogate", Utf16Le(std::u16string(1, 0xD800) + u"a"),
       "\xEF\xBF\xBD"
       "a"},
      {"plain 8-bit", "REGEDIT4\r\n", "REGEDIT4\r\n"},
      {"UTF-8 mark dropped", "\xEF\xBB\xBF[a\\b]", "[a\\b]"},
      {"UTF-8 kept", "M\xC3\xBCller", "M\xC3\xBCller"},
      {"Windows-1252 where not UTF-8", "M\xFCller \x80 \x93x\x94",
       "M\xC3\xBCller \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D"},
      {"both in one file", "\xC3\xBC\xFC", "\xC3\xBC\xC3\xBC"},
      {"overlong form is not UTF-8", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"encoded surrogate is not UTF-8", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"cut sequence at the end", "a\xE2\x82", "a\xC3\xA2\xE2\x80\x9A"},
      {"undefined Windows-1252 byte", "\x81", "\xC2\x81"},
      {"empty file", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeScriptText(c.bytes), c.text) << c.what;
}

}  // namespace
