// The build's time, from SOURCE_DATE_EPOCH or the clock.
#include "base/build_time.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

std::optional<std::int64_t> FixedBuildTime() {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  // strtoll alone would skip leading blanks and take a sign, so the first character must be a
  // digit.
  if (!epoch || *epoch < '0' || *epoch > '9') return std::nullopt;
  char* end = nullptr;
  // strtoll reports overflow through errno but never clears it.
  errno = 0;
  long long value = std::strtoll(epoch, &end, 10);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return value;
}

std::int64_t BuildTime() { return FixedBuildTime().value_or(static_cast<std::int64_t>(std::time(nullptr))); }

std::uint64_t BuildFileTime() {
  constexpr std::uint64_t kSecondsFrom1601To1970 = 11644473600ULL;
  constexpr std::uint64_t kIntervalsPerSecond = 10000000ULL;
  // Time 0 gives 116444736000000000, the 1970 epoch in 100-nanosecond steps since 1601.
  return (static_cast<std::uint64_t>(BuildTime()) + kSecondsFrom1601To1970) * kIntervalsPerSecond;
}
