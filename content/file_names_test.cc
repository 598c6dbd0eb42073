#include "content/file_names.h"

#include <gtest/gtest.h>

namespace {

TEST(ForbiddenNameCharacter, NamesTheFirstCharacterAWindowsNameCannotHold) {
  const std::pair<std::string, std::string> cases[] = {
      {"Read Me.txt", ""},
      {"caf\xc3\xa9 [1] (x) #2.txt", ""},
      {"a/b", "\"/\""},
      {"a\\b", "\"\\\""},
      {"tab\there", "the control character 0x09"},
      {std::string("nul\0x", 5), "the control character 0x00"},
      {"del\x7f", "the control character 0x7F"},
      {"why?*", "\"?\""},
      {"a<b", "\"<\""},
      {"a>b", "\">\""},
      {"c:x", "\":\""},
      {"say \"hi\"", "\"\"\""},
      {"a|b", "\"|\""},
      {"all*", "\"*\""},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(ForbiddenNameCharacter(name), expected) << name;
}

}  // namespace
