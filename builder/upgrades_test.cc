// The version rule of upgrades.
#include "builder/upgrades.h"

#include <gtest/gtest.h>

TEST(InstallerVersion, AcceptsUpToFourFieldsWithinTheirLimits) {
  struct Case {
    const char* text;
    bool accepted;
  };
  // Limits come in pairs: 255 passes and 256 fails in the first two fields, 65535 and 65536
  // likewise in the last two. The final row exceeds 64 bits, which a wrapping parse could
  // misjudge.
  const Case cases[] = {
      {"1", true},
      {"1.0", true},
      {"2.10.300", true},
      {"255.255.65535", true},
      {"255.255.65535.65535", true},
      {"0.0.0.0", true},
      {"01.002", true},
      {"", false},
      {"256.0", false},
      {"1.256", false},
      {"1.0.65536", false},
      {"1.0.0.65536", false},
      {"1.0.0.0.0", false},
      {"1..0", false},
      {".1", false},
      {"1.", false},
      {"1.0 beta", false},
      {"v1.0", false},
      {"-1.0", false},
      {"1,0", false},
      {"99999999999999999999", false},
  };
  // The quotes keep the empty string visible in a failure message.
  for (const Case& c : cases) EXPECT_EQ(IsInstallerVersion(c.text), c.accepted) << '"' << c.text << '"';
}
