// The one reading of SOURCE_DATE_EPOCH: the cabinet's file times, the
// summary's times and the package code all take the build time from here.
#include "base/build_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

TEST(FixedBuildTime, OnlyAPlainNumberOfSecondsFixesTheTime) {
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"1700000000", 1700000000},
      {"0", 0},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"5s", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& [text, fixed] : cases) {
    setenv("SOURCE_DATE_EPOCH", text, 1);
    EXPECT_EQ(FixedBuildTime(), fixed) << '"' << text << '"';
    if (fixed) {
      EXPECT_EQ(BuildTime(), *fixed) << '"' << text << '"';
    }
  }
  unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_EQ(FixedBuildTime(), std::nullopt);
}
