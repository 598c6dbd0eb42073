// How tall a text of the wizard's dialog font (8-point Tahoma, the
// template's DlgFont8) becomes when it wraps in a control of a given width,
// in installer units. The estimate is made from a fixed table of character
// widths, so every build lays a page out alike, and errs on the large side:
// a text may end up with room to spare, never cut.
#pragma once

#include <string>

// One line of the dialog font, and one that holds a full-width character
// (the fallback fonts of East Asian scripts stand taller).
inline constexpr int kTextLineHeight = 11;
inline constexpr int kWideTextLineHeight = 13;

// The lines the text takes in `width` units, breaking at blanks, a word
// longer than a line broken where it fills one, and at each line break of
// the text: 1 for an empty text.
int WrappedLineCount(const std::string& utf8, int width);

// WrappedLineCount lines of the text's line height.
int WrappedTextHeight(const std::string& utf8, int width);
