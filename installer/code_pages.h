// The Windows code pages that a package's text can live in: the fixed order
// in which a build tries them, the conversion of text into each, and the
// language each implies; and the package database's own code page, the one
// libmsi converts every table string into when it writes the package.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "installer/msi_api.h"

struct CodePage {
  unsigned number;
  const char* script;  // what it holds, for messages ("Cyrillic")
  int language;        // the language identifier it implies, 0 when several share it
};

// The single-byte pages first, Western European at their head, then the
// double-byte pages of East Asia: a text that a single-byte page holds is
// stored in one, and the East Asian pages (which also hold Cyrillic and
// Greek letters) are taken only for text that needs them.
const std::vector<CodePage>& CodePageOrder();

// The entry of a page of that order, or null for any other number.
const CodePage* FindCodePage(unsigned number);

// "Windows-1251", for messages.
std::string CodePageName(unsigned number);

// The UTF-8 text in that code page; fails when the page cannot hold it.
Result<std::string> ToCodePage(unsigned number, const std::string& text);
bool CodePageHolds(unsigned number, const std::string& text);

// Makes `number` (a page of the order) the code page that a database open
// for writing stores its tables' strings in and converts summary texts to
// (else the one it was read with, 1252 for the template); answers false
// when it cannot.
bool SetPackageCodePage(MSIHANDLE database, unsigned number);
