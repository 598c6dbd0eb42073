/*
 * Runs ExpandFileReferences over a table of texts with one fixed key map, comparing whole results
 * so that the text around a reference is checked too.
 */
#include <gtest/gtest.h>

#include "registry/registry_rows.h"

namespace {

TEST(ExpandFileReferences, RewritesReferencesToFileKeys) {
  const std::map<std::string, std::string> fileKeyTable = {{"app.exe", "F0001"}, {"Read Me.txt", "_0000002.___"}};
  // A name missing from the map drops its whole reference but keeps both neighbouring spaces,
  // hence the double space in "before  after"; an unclosed "[#" ends the scan and its tail is
  // copied unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"[#app.exe] --start", "[#F0001] --start"},
      {"before [#missing.dll] after", "before  after"},
      {"[ProductName] [!app.exe] [$Main]", "[ProductName] [!app.exe] [$Main]"},
      {"[#Read Me.txt][#app.exe]", "[#_0000002.___][#F0001]"},
      {"[#APP.EXE]", ""},  // names match with case
      {"[#]", ""},
      {"x [#app.exe and no end", "x [#app.exe and no end"},
      {"[#app.exe] then [#open", "[#F0001] then [#open"},
      {"no references", "no references"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ExpandFileReferences(text, fileKeyTable), expected) << text;
}

}  // namespace
