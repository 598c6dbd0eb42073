// Which paths the harvest's --exclude globs leave out.
#include "harvest/folder_walk.h"

#include <gtest/gtest.h>

namespace {

TEST(HarvestExclude, NameGlobsAndPathGlobs) {
  const struct {
    const char* path;
    std::vector<std::string> globs;
    bool excluded;
  } cases[] = {
      {"a.txt", {"*.txt"}, true},
      {"docs/deep/a.txt", {"*.txt"}, true},  // a name glob matches at any depth
      {"docs/a.txt", {"docs/*"}, true},
      {"docs/deep/a.txt", {"docs/*"}, false},  // "*" of a path glob stays within a folder
      {"other/docs/a.txt", {"docs/*"}, false},
      {"docs", {"docs"}, true},
      {"a.txt", {"*.log", ".git"}, false},
      {".git", {"*.log", ".git"}, true},
      {"A.TXT", {"*.txt"}, false},  // globs match as written
  };
  for (const auto& each : cases) EXPECT_EQ(IsExcluded(each.path, each.globs), each.excluded) << each.path;
}

}  // namespace
