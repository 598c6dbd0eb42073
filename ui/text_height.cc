// The wrapped-height estimate of dialog texts.
#include "ui/text_height.h"

#include <vector>

namespace {

// Widths in pixels of 8-point Tahoma at 96 dots an inch, rounded up and
// then some, for the printable ASCII characters from the blank on.
constexpr unsigned char kAsciiWidths[95] = {
    // ' ' ! " # $ % & ' ( ) * + , - . /
    3, 3, 4, 8, 6, 11, 8, 2, 4, 4, 6, 8, 3, 4, 3, 5,
    // 0-9
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    // : ; < = > ? @
    4, 4, 8, 8, 8, 6, 10,
    // A-Z
    7, 7, 7, 8, 7, 6, 8, 8, 4, 5, 7, 6, 9, 8, 8, 7, 8, 7, 7, 7, 8, 7, 11, 7, 7, 7,
    // [ \ ] ^ _ `
    4, 5, 4, 8, 7, 6,
    // a-z
    6, 6, 6, 6, 6, 4, 6, 6, 3, 3, 6, 3, 9, 6, 6, 6, 6, 4, 5, 4, 6, 6, 9, 6, 6, 5,
    // { | } ~
    5, 4, 5, 8};

// Cyrillic and Greek letters are a little wider than Latin ones; these are
// as wide as the widest Latin capitals.
bool IsBroadLetter(char32_t c) {
  // Ж Ш Щ Ы Ю М, their small letters, and Ω ω.
  for (char32_t broad :
       {0x416, 0x428, 0x429, 0x42B, 0x42E, 0x41C, 0x436, 0x448, 0x449, 0x44B, 0x44E, 0x43C, 0x3A9, 0x3C9})
    if (c == broad) return true;
  return false;
}

// Characters that take a full em: the East Asian scripts and the full-width
// forms.
bool IsFullWidth(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x20000;
}

int PixelWidth(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return kAsciiWidths[c - 0x20];
  if (c == '\t') return 4 * kAsciiWidths[0];
  if (IsFullWidth(c)) return 12;
  if (IsBroadLetter(c)) return 11;
  if (c >= 0x370 && c < 0x530) return 8;  // Greek, Cyrillic
  // Latin letters with marks, and every other script: as wide as the
  // widest Latin capital.
  return c < 0x250 ? 8 : 11;
}

// The text's characters; a byte that starts no valid sequence counts as
// one character of its own (shown as a wide replacement).
std::vector<char32_t> DecodeUtf8(const std::string& utf8) {
  std::vector<char32_t> characters;
  for (std::size_t at = 0; at < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[at]);
    int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool valid = length > 0 && at + length <= utf8.size();
    for (int i = 1; valid && i < length; ++i) {
      unsigned char next = static_cast<unsigned char>(utf8[at + i]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (!valid) {
      characters.push_back(0xFFFD);
      ++at;
      continue;
    }
    characters.push_back(c);
    at += length;
  }
  return characters;
}

bool IsBreak(char32_t c) { return c == '\n'; }
bool IsBlank(char32_t c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

int WrappedLineCount(const std::string& utf8, int width) {
  // One installer unit is 4/3 pixels at 96 dots an inch.
  const int lineWidth = width * 4 / 3;
  const std::vector<char32_t> text = DecodeUtf8(utf8);
  int lines = 1;
  int used = 0;  // pixels taken on the current line
  for (std::size_t at = 0; at < text.size();) {
    if (IsBreak(text[at])) {
      ++lines;
      used = 0;
      ++at;
      continue;
    }
    if (IsBlank(text[at])) {
      // A blank that ends a line takes no room on the next.
      int blank = PixelWidth(text[at] == '\t' ? '\t' : ' ');
      if (used > 0 && used + blank <= lineWidth) used += blank;
      ++at;
      continue;
    }
    std::size_t end = at;
    int word = 0;
    while (end < text.size() && !IsBlank(text[end]) && !IsBreak(text[end])) word += PixelWidth(text[end++]);
    if (used > 0 && used + word > lineWidth) {
      ++lines;
      used = 0;
    }
    // A word wider than a line is broken where the line is full.
    for (; at < end; ++at) {
      int c = PixelWidth(text[at]);
      if (used > 0 && used + c > lineWidth) {
        ++lines;
        used = 0;
      }
      used += c;
    }
  }
  return lines;
}

int WrappedTextHeight(const std::string& utf8, int width) {
  bool wide = false;
  for (char32_t c : DecodeUtf8(utf8)) wide |= IsFullWidth(c);
  return WrappedLineCount(utf8, width) * (wide ? kWideTextLineHeight : kTextLineHeight);
}
