#include "ui/tab_order.h"

#include <gtest/gtest.h>

namespace {

TEST(TabOrder, NextCancelTheInputsInOrderBackAndRound) {
  const struct {
    std::vector<std::string> inputs;
    std::vector<TabLink> links;
  } cases[] = {
      // A dialog of the frame alone still has a loop through its buttons.
      {{}, {{"Next", "Cancel"}, {"Cancel", "Back"}, {"Back", "Next"}}},
      {{"UserName", "DailyTips", "NoteColour"},
       {{"Next", "Cancel"},
        {"Cancel", "UserName"},
        {"UserName", "DailyTips"},
        {"DailyTips", "NoteColour"},
        {"NoteColour", "Back"},
        {"Back", "Next"}}},
      // A key that has no row of its own would break the loop: a second
      // control of one name, one named like a frame control, an empty key.
      {{"UserName", "Next", "", "UserName", "Header", "Size"},
       {{"Next", "Cancel"}, {"Cancel", "UserName"}, {"UserName", "Size"}, {"Size", "Back"}, {"Back", "Next"}}},
      // Keys are compared with case, as the table compares them.
      {{"Name", "name"},
       {{"Next", "Cancel"}, {"Cancel", "Name"}, {"Name", "name"}, {"name", "Back"}, {"Back", "Next"}}},
  };
  for (const auto& c : cases) {
    std::string inputs;
    for (const std::string& input : c.inputs) inputs += "[" + input + "]";
    EXPECT_EQ(TabOrderLinks(c.inputs), c.links) << inputs;
  }
}

}  // namespace
