// Trimming, case and quoting.
#include "base/text.h"

#include <algorithm>

#include "base/case_tables.h"

namespace {

using case_tables::CaseTable;

// A byte that is no part of a UTF-8 character is read as a code point
// beyond Unicode's, kept apart from every character and written back as
// the byte.
constexpr char32_t kLoneByte = 0x110000;

// The character at `at`, moving `at` past it.
char32_t NextCharacter(std::string_view text, std::size_t& at) {
  // The byte is read without a bounds check, so `at` must lie inside the text; callers loop while
  // it is below the size.
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  const auto lone = [&] {
    ++at;
    // Adding the byte to the marker keeps its value: 0xFF becomes 0x1100FF, which AppendCharacter
    // turns back into 0xFF.
    return kLoneByte + lead;
  };
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  // The lead byte gives the length. Continuation bytes, 0xC0 and 0xC1 (which could only start
  // overlong forms) and bytes above 0xF4 get 0 and are read as lone.
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || at + length > text.size()) return lone();
  // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  char32_t c = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[at + i]);
    // Only the lead byte is given up here, so the byte that broke the sequence is read afresh:
    // "\xc4r" gives a lone 0xC4, then "r".
    if ((next & 0xC0) != 0x80) return lone();
    c = (c << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and code points past Unicode's are no
  // characters.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // E0 80 80, for example, decodes to 0, below the least value of 0x800 for three bytes, and so
  // counts as three lone bytes.
  if (c < kLeast[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return lone();
  at += length;
  return c;
}

void AppendCharacter(std::string& text, char32_t c) {
  if (c >= kLoneByte)
    text += static_cast<char>(c - kLoneByte);
  else
    AppendUtf8(text, c);
}

char32_t Mapped(const CaseTable& table, char32_t c) {
  const auto* end = table.ranges + table.size;
  // Finds the first range that does not end before `c`. This needs the ranges sorted and free of
  // overlap.
  const auto* range = std::lower_bound(
      table.ranges, end, c, [](const case_tables::CaseRange& r, char32_t sought) { return r.last < sought; });
  // With a step of 2 only every second character from the range's first one is mapped; those
  // between stay as they are. Lone bytes must match no range either.
  if (range == end || c < range->first || (c - range->first) % range->step != 0) return c;
  // The sum is made in signed numbers, as a delta may be negative.
  return static_cast<char32_t>(static_cast<int>(c) + range->delta);
}

char32_t Folded(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  return Mapped(case_tables::kFolding, c);
}

char32_t Capital(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
  return Mapped(case_tables::kUpperCasing, c);
}

std::string Mapped(std::string_view text, char32_t (*map)(char32_t)) {
  std::string mapped;
  mapped.reserve(text.size());
  // NextCharacter moves `at` by at least one byte, which ends the loop. A mapped character may
  // need another number of bytes than its source, so the reserved size is only an estimate.
  for (std::size_t at = 0; at < text.size();) AppendCharacter(mapped, map(NextCharacter(text, at)));
  return mapped;
}

}  // namespace

std::string_view TrimStart(std::string_view text, std::string_view trimmed) {
  std::size_t first = text.find_first_not_of(trimmed);
  // The result is a view into the caller's text, valid only as long as that text is.
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view TrimEnd(std::string_view text, std::string_view trimmed) {
  std::size_t last = text.find_last_not_of(trimmed);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view Trim(std::string_view text, std::string_view trimmed) {
  return TrimEnd(TrimStart(text, trimmed), trimmed);
}

std::optional<char32_t> ReadUtf8(std::string_view text, std::size_t& at) {
  const char32_t c = NextCharacter(text, at);
  if (c >= kLoneByte) return std::nullopt;
  return c;
}

std::string LowerCase(std::string_view text) { return Mapped(text, Folded); }

std::string UpperCase(std::string_view text) { return Mapped(text, Capital); }

bool EqualsCaseBlind(std::string_view a, std::string_view b) {
  std::size_t atA = 0, atB = 0;
  // Compares character by character without building folded copies. Byte lengths are not compared
  // first, since the two letters of a case pair can differ in length.
  while (atA < a.size() && atB < b.size())
    if (Folded(NextCharacter(a, atA)) != Folded(NextCharacter(b, atB))) return false;
  return atA == a.size() && atB == b.size();
}

bool StartsWithCaseBlind(std::string_view text, std::string_view prefix) {
  std::size_t atText = 0, atPrefix = 0;
  while (atText < text.size() && atPrefix < prefix.size())
    if (Folded(NextCharacter(text, atText)) != Folded(NextCharacter(prefix, atPrefix))) return false;
  return atPrefix == prefix.size();
}

std::string Quote(std::string_view text) { return Concatenate({"\"", text, "\""}); }

bool HasControlCharacter(std::string_view text) {
  // The cast matters where char is signed: bytes of UTF-8 letters would be negative there and pass
  // for control characters.
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

std::string Concatenate(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  // The sizes are added up first so that the appending below never has to reallocate.
  for (std::string_view part : parts) size += part.size();
  std::string text;
  text.reserve(size);
  for (std::string_view part : parts) text += part;
  return text;
}

std::string QuoteOnOneLine(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string quoted = "\"";
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (c == '\\') {
      quoted += "\\\\";
    } else if (byte < 0x20 || byte == 0x7F) {
      quoted += "\\x";
      // High half first, always two digits: 0x1B is written as \x1b.
      quoted += kDigits[byte >> 4];
      quoted += kDigits[byte & 0xF];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

void AppendUtf8(std::string& text, char32_t c) {
  // Each further byte carries six bits, the lead byte the rest: U+00E9 gives 0xC0 | 3 and 0x80 |
  // 0x29, that is C3 A9. The range of `c` is not checked, so lone bytes must be split off before,
  // as AppendCharacter does.
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}
