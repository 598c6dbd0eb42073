/*
 * Checks FirstPart against small lists of Feature rows; each case carries the rule it covers as
 * its failure message.
 */
#include "ui/selection_page.h"

#include <gtest/gtest.h>

namespace {

TEST(FirstPart, IsTheShownTopPartWithTheSmallestDisplayNumber) {
  struct Case {
    const char* what;
    std::vector<PartRow> parts;
    std::string expected;
  };
  // In the first case the child's display number 1 is below the top part's 3, so only its parent
  // rules it out.
  const std::vector<Case> cases = {
      {"children come after their parent in display order, but a child is never first",
       {{"", 3, "top"}, {"Top", 1, "child"}, {"", 5, "second top"}},
       "top"},
      {"the table's order does not matter", {{"", 7, "later"}, {"", 2, "earlier"}}, "earlier"},
      {"a hidden part (display 0) is not in the tree", {{"", 0, "hidden"}, {"", 4, "shown"}}, "shown"},
      {"no parts, no description", {}, ""},
      {"only hidden parts", {{"", 0, "hidden"}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstPart(c.parts), c.expected) << c.what;
}

}  // namespace
