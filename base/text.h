// Text helpers every room shares: trimming, case as Windows compares names,
// quoting for messages. Texts are UTF-8; the letters of Latin, Greek,
// Cyrillic and Armenian change case (base/case_tables.h), and a byte that
// is no part of a UTF-8 character stays as it is.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// Blanks as the line-oriented readers mean them: space and tab.
inline constexpr std::string_view kBlanks = " \t";

// The text without the characters of `trimmed` at its start, its end, or
// both.
std::string_view TrimStart(std::string_view text, std::string_view trimmed = kBlanks);
std::string_view TrimEnd(std::string_view text, std::string_view trimmed = kBlanks);
std::string_view Trim(std::string_view text, std::string_view trimmed = kBlanks);

// The text with each letter in the case names compare by (its simple case
// folding: mostly the small letter, "Отчёт" and "ОТЧЁТ" give "отчёт"):
// two names are one for Windows when these are equal. ASCII letters fold
// from A-Z to a-z, as they always did.
std::string LowerCase(std::string_view text);

// The text with each small letter made a capital ("Документы" gives
// "ДОКУМЕНТЫ"), where the capital folds like it: texts with equal upper
// cases are one name. A-Z stay the only ASCII capitals.
std::string UpperCase(std::string_view text);

// Equal, or `text` starts with `prefix`, when the letters of a case pair
// count as the same letter (as LowerCase folds them).
bool EqualsCaseBlind(std::string_view a, std::string_view b);
bool StartsWithCaseBlind(std::string_view text, std::string_view prefix);

// The code point of the UTF-8 character at `at`, moving `at` past it; none,
// moving past one byte, where no character starts (a lone byte, an overlong
// form, a surrogate).
std::optional<char32_t> ReadUtf8(std::string_view text, std::size_t& at);

// Appends the code point `c` to `text` in UTF-8.
void AppendUtf8(std::string& text, char32_t c);

// The text in double quotes, for a message that names a value.
std::string Quote(std::string_view text);

// The same, with every control byte written out (\n, \r, \t, \xNN) and a
// backslash doubled, so that a message naming a hostile path stays one
// line and shows what the path holds.
std::string QuoteOnOneLine(std::string_view text);

// Whether the text holds a control byte (below 0x20, or 0x7f): a value
// that must stay one line, such as a name the installer writes into a file.
bool HasControlCharacter(std::string_view text);

// The parts one after the other, in one allocation. Also the way to put a
// literal before a temporary string: GCC 12 at -O3 warns falsely
// (-Wrestrict) on `"x" + std::string(...)`, which inserts at the front.
std::string Concatenate(std::initializer_list<std::string_view> parts);
