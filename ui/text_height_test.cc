#include "ui/text_height.h"

#include <gtest/gtest.h>

namespace {

TEST(TextHeight, LinesOfTextsInEveryScript) {
  const std::string sentence =  // 120 characters
      "Choose whether Sample Notes keeps a copy of every note in the folder of your documents, and how often that copy "
      "is "
      "made.";
  const struct {
    std::string text;
    int width;
    int lines;
    int height;
  } cases[] = {
      {"", 220, 1, 11},
      {"Your name:", 220, 1, 11},
      // 120 'x' of 6 pixels: 72 to a line of 324 units (432 pixels).
      {std::string(120, 'x'), 324, 2, 22},
      {std::string(72, 'x'), 324, 1, 11},
      {std::string(73, 'x'), 324, 2, 22},
      // Words move whole to the next line: of 37 words "ab" (12 pixels a
      // word, 3 a blank) 29 fill a line of 432 pixels.
      {[] {
         std::string words;
         for (int i = 0; i < 37; ++i) words += "ab ";
         return words;
       }(),
       324, 2, 22},
      // A sentence of 120 characters takes two lines of the page, three
      // of the narrow width of earlier layouts.
      {sentence, 324, 2, 22},
      {sentence, 220, 3, 33},
      // A word longer than a line is broken where the line is full.
      {"a " + std::string(140, 'x'), 324, 3, 33},
      // Line breaks of the text start lines of their own.
      {"one\ntwo\n\nfour", 324, 4, 44},
      // Cyrillic letters count wider than Latin ones (8 and 11 pixels).
      {"Выберите, где хранить копии заметок", 324, 1, 11},
      {"Выберите, где хранить копии заметок и как часто их делать; копии занимают место на диске", 200, 3, 33},
      // Full-width characters take 12 pixels and lines of 13 units:
      // 36 to a line of 324 units.
      {std::string() + "\xE6\x97\xA5\xE6\x9C\xAC" /* 日本 */, 324, 1, 13},
      {[] {
         std::string kana;
         for (int i = 0; i < 37; ++i) kana += "\xE3\x81\x82";  // あ
         return kana;
       }(),
       324, 2, 26},
      // A byte that starts no character still takes room.
      {"\xFF\xFE", 6, 2, 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40) + " in " + std::to_string(c.width));
    EXPECT_EQ(WrappedLineCount(c.text, c.width), c.lines);
    EXPECT_EQ(WrappedTextHeight(c.text, c.width), c.height);
  }
}

// The estimate must not fall short of the dialog font: each character of
// a line counts at least its width in 8-point Tahoma.
TEST(TextHeight, NoCharacterCountsNarrowerThanTheFontDrawsIt) {
  // Pixels of the widest characters of each class in 8-point Tahoma at
  // 96 dots an inch; the estimate fits no more of them to a line than
  // that width allows.
  const struct {
    std::string character;
    int pixels;
  } widest[] = {{"W", 10}, {"m", 9}, {"M", 9}, {"%", 10}, {"\xD0\xA9" /* Щ */, 10}, {"\xE6\x97\xA5" /* 日 */, 11}};
  for (const auto& c : widest) {
    std::string line;
    // As many as fit 300 units (400 pixels) at their true width, and one more.
    for (int i = 0; i <= 400 / c.pixels; ++i) line += c.character;
    EXPECT_EQ(WrappedLineCount(line, 300), 2) << c.character;
  }
}

}  // namespace
