// The installer's identifiers: the keys of its tables, the names of its
// properties and of what its formatted texts refer to. The builder makes
// keys by this rule and the package check holds packages to it, so the two
// cannot disagree.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A letter A-Z or a-z, a digit, "_" or ".".
bool IsIdentifierCharacter(char c);

// Whether the text keeps to the identifier characters (and those of
// `alsoAllowed`) and starts with a letter or "_".
bool IsIdentifier(std::string_view text, std::string_view alsoAllowed = "");

// The key of a document's NAME (its blanks already gone) in a table whose
// key column holds `limit` characters. A name that keeps to ASCII is its own
// key, as it always was. Any other is keyed by its ASCII form (AsciiForm),
// each character that is no identifier character as "_" and "_" in front
// where it must be, then "_" and the stable hash of the name upper-cased:
// "Отчёты" is keyed "Otchety_" and eight digits. Names that differ only in
// case so get keys that differ only in case, and a reference that finds its
// row without case finds it in every script, as it does in ASCII.
std::string KeyOfName(const std::string& name, std::size_t limit);
