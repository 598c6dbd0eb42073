// Text helpers every room shares: trimming, ASCII case, quoting for
// messages. Texts are bytes (UTF-8 or the package's code page): only the
// ASCII letters A to Z change case, every other byte stays.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Blanks as the line-oriented readers mean them: space and tab.
inline constexpr std::string_view kBlanks = " \t";

// The text without the characters of `trimmed` at its start, its end, or
// both.
std::string_view TrimStart(std::string_view text, std::string_view trimmed = kBlanks);
std::string_view TrimEnd(std::string_view text, std::string_view trimmed = kBlanks);
std::string_view Trim(std::string_view text, std::string_view trimmed = kBlanks);

// The text with A to Z lower-cased.
std::string LowerCase(std::string_view text);

// Equal, or `text` starts with `prefix`, when A to Z and a to z count as
// the same letter.
bool EqualsCaseBlind(std::string_view a, std::string_view b);
bool StartsWithCaseBlind(std::string_view text, std::string_view prefix);

// The text in double quotes, for a message that names a value.
std::string Quote(std::string_view text);

// The same, with every control byte written out (\n, \r, \t, \xNN) and a
// backslash doubled, so that a message naming a hostile path stays one
// line and shows what the path holds.
std::string QuoteOnOneLine(std::string_view text);

// The parts one after the other, in one allocation. Also the way to put a
// literal before a temporary string: GCC 12 at -O3 warns falsely
// (-Wrestrict) on `"x" + std::string(...)`, which inserts at the front.
std::string Concatenate(std::initializer_list<std::string_view> parts);
