// Texts longer than 65,535 bytes in a table cell. A string pool entry
// holds a length of 16 bits; a longer string takes two entries, the first
// with a zero length. libmsi writes the length's high half into the first
// entry and the string's reference count into the second, but reads them
// the other way round (so does every reader built on the same code), and it
// counts one reference for a string however many cells hold it. Where the
// two numbers are equal every reader gets both right: a package holding a
// long text has its pool mended so (the reference count of a long string
// set to its length's high half) as it is written.
#pragma once

#include <string>

#include "base/result.h"
#include "installer/msi_api.h"

// The most bytes, in the package's code page, that one text of a table can
// have at all: the length that the pool's two entries hold.
constexpr unsigned long long kMaxLongTextBytes = 0xFFFFFFFFull;

// Lets the UTF-8 text, however long (up to kMaxLongTextBytes), into the
// open database's cells; a commit then mends the pool. Fails when the
// package's code page cannot hold it or it is too long even so.
Status AllowLongText(MSIHANDLE database, const std::string& text);

namespace installer {

// The compound file's name of the string pool's stream.
std::string StringPoolStreamName();

// The string pool's bytes with each long string's reference count set to
// the high half of its length, the form every reader reads alike.
void MendLongStringEntries(std::string& pool);

}  // namespace installer
