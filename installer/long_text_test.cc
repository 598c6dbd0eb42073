#include "installer/long_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A pool of (length, references) entries after its code page entry.
std::string Pool(const std::vector<std::pair<unsigned, unsigned>>& entries) {
  std::string pool = {'\xE4', '\x04', '\0', '\0'};  // code page 1252
  for (auto [length, references] : entries)
    for (unsigned word : {length, references}) {
      pool += static_cast<char>(word & 0xFF);
      pool += static_cast<char>(word >> 8);
    }
  return pool;
}

TEST(LongText, ALongStringsReferenceCountBecomesItsLengthsHighHalf) {
  const struct {
    std::vector<std::pair<unsigned, unsigned>> before, after;
  } cases[] = {
      // Short strings and empty entries stay as they are.
      {{{5, 2}, {0, 0}, {65535, 1}}, {{5, 2}, {0, 0}, {65535, 1}}},
      // 228,962 bytes held by one cell: high half 3, low half 32354.
      {{{7, 1}, {0, 3}, {32354, 1}, {9, 4}}, {{7, 1}, {0, 3}, {32354, 3}, {9, 4}}},
      // A low half of zero, and two long strings one after the other.
      {{{0, 2}, {0, 1}, {0, 17}, {100, 2}}, {{0, 2}, {0, 2}, {0, 17}, {100, 17}}},
      // Already alike: nothing changes.
      {{{0, 1}, {4, 1}}, {{0, 1}, {4, 1}}},
  };
  for (const auto& c : cases) {
    std::string pool = Pool(c.before);
    installer::MendLongStringEntries(pool);
    EXPECT_EQ(pool, Pool(c.after));
  }
}

}  // namespace
