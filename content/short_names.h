// Short file names (8.3): the check of a SHORTNAME and the generation of one
// for a name that has none that Windows accepts, as Windows makes them
// ("Отчёт за год.txt" gets OTCHET~1.TXT).
#pragma once

#include <string>
#include <unordered_set>

// Whether the text is a short name: a base of 1 to 8 characters and, after
// one ".", an extension of 1 to 3; each an ASCII letter, a digit or one of
// $%'-_@~`!(){}^#&.
bool IsShortName(const std::string& text);

// A short name for `longName` whose upper-cased form is not in `taken`
// (upper-cased short names): the long name itself when it is a short name
// and free, else up to six characters of its ASCII form, "~", a number
// from 1, and up to three characters of its extension, upper-cased; a name
// with nothing in ASCII takes four digits of its hash instead.
std::string GenerateShortName(const std::string& longName, const std::unordered_set<std::string>& taken);
