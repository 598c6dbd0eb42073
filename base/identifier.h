// The installer's identifiers: the keys of its tables, the names of its
// properties and of what its formatted texts refer to. The builder makes
// keys by this rule and the package check holds packages to it, so the two
// cannot disagree.
#pragma once

#include <string_view>

// A letter A-Z or a-z, a digit, "_" or ".".
bool IsIdentifierCharacter(char c);

// Whether the text keeps to the identifier characters (and those of
// `alsoAllowed`) and starts with a letter or "_".
bool IsIdentifier(std::string_view text, std::string_view alsoAllowed = "");
