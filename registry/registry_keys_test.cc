/*
 * Checks that a wanted key is given unchanged while free, else with the first free numeric suffix.
 */
#include "registry/registry_keys.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(RegistryKeySet, TakenKeysGetTheNextFreeSuffix) {
  RegistryKeySet keys;
  keys.Add("Path");  // a row already in the table
  keys.Add("Version_3");
  // Each take occupies its result, so the third "Version" finds _2 and _3 held and gets _4.
  const std::pair<const char*, const char*> takes[] = {
      {"Version", "Version"}, {"@", "@"},         {"Version", "Version_2"},     {"Version", "Version_4"},
      {"@", "@_2"},           {"Path", "Path_2"}, {"Version_2", "Version_2_2"}, {"Other", "Other"},
  };
  for (const auto& [key, expected] : takes) EXPECT_EQ(keys.Take(key), expected) << key;
}

TEST(RegistryKeySet, ThousandsOfEqualNamesStayDistinct) {
  RegistryKeySet keys;
  std::set<std::string> seen;
  // The first take is the bare "@", so the last one is "@_5000".
  for (int i = 0; i < 5000; ++i) seen.insert(keys.Take("@"));
  EXPECT_EQ(seen.size(), 5000u);
  EXPECT_TRUE(seen.count("@_5000"));
}

}  // namespace
