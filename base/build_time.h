// The build's time: the one moment that every time stamp of a package
// carries, so that a build can be repeated bit for bit.
#pragma once

#include <cstdint>

// Seconds since 1970-01-01 00:00:00 UTC: SOURCE_DATE_EPOCH when it is set
// to a number, else the clock's time now.
std::int64_t BuildTime();

// The same moment as the installer's file time: 100-nanosecond intervals
// since 1601-01-01 00:00:00 UTC.
std::uint64_t BuildFileTime();
