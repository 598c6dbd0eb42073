// Texts longer than 65,535 bytes in a table cell. A string pool entry
// holds a length of 16 bits; a longer string takes two entries, the first
// with a zero length. Readers disagree on which of the two carries the
// length's high half and which the string's reference count: the writer's
// comment and Windows put the high half in the first, libmsi (and the
// readers built on it) read it from the second. Where the two numbers are
// equal every reader gets both right, so a long text is given as many
// references as its length's high half: its own cell and copies in rows of
// the table LongTextCopy, which nothing else reads.
#pragma once

#include <string>

#include "installer/msi_api.h"

// The most bytes, in the package's code page, that one text of a table can
// have at all: the length the pool's two entries can hold.
constexpr unsigned long long kMaxLongTextBytes = 0xFFFFFFFFull;

// Makes the UTF-8 text storable in one cell of the open database however
// long it is (up to kMaxLongTextBytes): for a text past 65,535 bytes, adds
// the rows that give it its references, and lets it through. Store it in
// exactly one cell afterwards. Answers false, with the reason, when the
// package's code page cannot hold it, it is too long even so, or the rows
// cannot be written.
bool AllowLongText(MSIHANDLE database, const std::string& text, std::string* reason);
