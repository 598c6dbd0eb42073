// The build's time: the one moment that every time stamp of a package
// carries, so that a build can be repeated bit for bit.
#pragma once

#include <cstdint>
#include <optional>

// The time that SOURCE_DATE_EPOCH fixes for a build that must give the same
// bytes again: its seconds since 1970-01-01 00:00:00 UTC, when it is set to
// a number of them (no sign, nothing after the digits); none otherwise.
std::optional<std::int64_t> FixedBuildTime();

// Seconds since 1970-01-01 00:00:00 UTC: the fixed build time when there is
// one, else the clock's time now.
std::int64_t BuildTime();

// The same moment as the installer's file time: 100-nanosecond intervals
// since 1601-01-01 00:00:00 UTC.
std::uint64_t BuildFileTime();
