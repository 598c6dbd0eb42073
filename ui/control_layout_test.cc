#include "ui/control_layout.h"

#include <gtest/gtest.h>

#include "ui/text_height.h"

namespace {

constexpr int kWidth = 324;

// One CONTROL element and what it becomes: whether it writes a row, the
// room it takes and its row's height, its property and the property's
// initial value, its control bits and whether it joins the tab order.
struct Case {
  const char* name;
  const char* type;
  const char* text;
  const char* initialState;
  std::vector<std::string> listTexts;
  bool writesRow;
  int height;
  int rowHeight;
  const char* property;
  const char* initialValue;
  int attributes;
  bool tabStop;
};

TEST(ControlLayout, EachTypeGetsItsSizeAndProperty) {
  // 120 × 6 pixels, 72 to a line of 324 units.
  const std::string longLabel(120, 'x');
  const Case cases[] = {
      // Static text: shown, keeps nothing; as high as its lines.
      {"Label1", "Text", "Your name:", "", {}, true, 11, 11, "", "", 3, false},
      {"Label1", "Text", longLabel.c_str(), "", {}, true, 22, 22, "", "", 3, false},
      // Classified without regard to case, but only the exact "Text" keeps nothing.
      {"Label2", "text", "Note", "", {}, true, 11, 11, "KALVENSTOKELABEL2", "Note", 3, false},
      {"UserName", "Edit", "Jane", "", {}, true, 15, 15, "KALVENSTOKEUSERNAME", "Jane", 3, true},
      {"UserName", "edit", "", "", {}, true, 15, 15, "KALVENSTOKEUSERNAME", "", 3, true},
      // Check boxes: only a box marked Checked starts ticked; the label
      // wraps beside the box.
      {"Subscribe", "CheckBox", "Send news", "Checked", {}, true, 11, 11, "KALVENSTOKESUBSCRIBE", "Send news", 3, true},
      {"Subscribe", "CheckBox", "", "Checked", {}, true, 11, 11, "KALVENSTOKESUBSCRIBE", "1", 3, true},
      {"Subscribe", "CheckBox", "Send news", "", {}, true, 11, 11, "KALVENSTOKESUBSCRIBE", "", 3, true},
      {"Subscribe", "checkbox", "Send news", "Unchecked", {}, true, 11, 11, "KALVENSTOKESUBSCRIBE", "", 3, true},
      {"Subscribe", "CheckBox", "Send news", "checked", {}, true, 11, 11, "KALVENSTOKESUBSCRIBE", "", 3, true},
      {"Subscribe", "CheckBox", longLabel.c_str(), "", {}, true, 22, 22, "KALVENSTOKESUBSCRIBE", "", 3, true},
      // The closed combo box takes 15; its row holds the open list, up to
      // eight entries. Its list keeps the document's order (the Sorted bit).
      {"Colour", "ComboBox", "2", "", {"One", "Two", "Three"}, true, 15, 47, "KALVENSTOKECOLOUR", "2", 65539, true},
      {"Colour", "ComboBox", "2", "", std::vector<std::string>(40, "Entry"), true, 15, 97, "KALVENSTOKECOLOUR", "2",
       65539, true},
      // Radio buttons are as high as their texts, 3 apart.
      {"Size", "RadioButtonGroup", "M", "", {"S", "M", "L"}, true, 39, 39, "KALVENSTOKESIZE", "M", 3, true},
      {"Size", "RadioButtonGroup", "M", "", {"S", longLabel}, true, 36, 36, "KALVENSTOKESIZE", "M", 3, true},
      // A group without buttons has nothing to take the focus.
      {"Size", "RadioButtonGroup", "M", "", {}, true, 0, 0, "KALVENSTOKESIZE", "M", 3, false},
      // Blank lines and controls without a name write nothing and take a line.
      {"Gap", "BlankLine", "", "", {}, false, 11, 0, "", "", 3, false},
      {"", "Edit", "lost", "", {}, false, 11, 0, "", "", 3, false},
      {"", "Listbox", "", "", {}, false, 11, 0, "", "", 3, false},
      // Unknown types write nothing and take no room.
      {"Choices", "Listbox", "", "", {"a", "b"}, false, 0, 0, "", "", 3, false},
      {"Odd", "", "", "", {}, false, 0, 0, "", "", 3, false},
      // A name with blanks gives one blank-free property.
      {"Customer Name", "Edit", "", "", {}, true, 15, 15, "KALVENSTOKECUSTOMERNAME", "", 3, true},
  };
  for (const Case& c : cases) {
    ControlPlan plan = PlanControl({c.name, c.type, c.text, c.initialState, c.listTexts}, kWidth);
    SCOPED_TRACE(std::string(c.name) + " / " + c.type + " / " + c.initialState + " / " +
                 std::string(c.text).substr(0, 20));
    EXPECT_EQ(plan.writesRow, c.writesRow);
    EXPECT_EQ(plan.height, c.height);
    EXPECT_EQ(plan.rowHeight, c.rowHeight);
    EXPECT_EQ(plan.property, c.property);
    EXPECT_EQ(plan.initialValue, c.initialValue);
    EXPECT_EQ(plan.attributes, c.attributes);
    EXPECT_EQ(plan.tabStop, c.tabStop);
  }
}

ControlPlan Sized(int height, int rowHeight = 0) {
  ControlPlan plan;
  plan.writesRow = true;
  plan.height = height;
  plan.rowHeight = std::max(height, rowHeight);
  plan.neededHeight = plan.rowHeight;
  return plan;
}

TEST(ControlLayout, ControlsStackAGapApartAndCarryOnToTheNextPage) {
  const PageArea area{25, 54, 324, 230};
  PageLayout layout(area);
  // 54 + 3 × (50 + 4) = 216: a fourth control of 50 would reach 266.
  for (int y : {54, 108, 162}) {
    Placement at = layout.Place(Sized(50));
    EXPECT_EQ(at.page, 1);
    EXPECT_EQ(at.y, y);
    EXPECT_EQ(at.x, 25);
    EXPECT_EQ(at.width, 324);
  }
  // One that fits the rest of the page stays on it, exactly to the bottom.
  Placement last = layout.Place(Sized(14));
  EXPECT_EQ(last.page, 1);
  EXPECT_EQ(last.y + last.height, 230);
  Placement next = layout.Place(Sized(11));
  EXPECT_EQ(next.page, 2);
  EXPECT_EQ(next.y, 54);
  EXPECT_EQ(layout.pages(), 2);
}

TEST(ControlLayout, BlankLinesNeverStartAPageAndTallControlsAreCutToOne) {
  const PageArea area{25, 54, 324, 230};
  PageLayout layout(area);
  layout.Place(Sized(160));  // to 214, the next at 218
  ControlPlan blank;
  blank.height = kTextLineHeight;
  EXPECT_EQ(layout.Place(blank).page, 1);
  EXPECT_EQ(layout.pages(), 1);
  // Taller than a page: at the top of the next, as high as the page.
  Placement tall = layout.Place(Sized(500));
  EXPECT_EQ(tall.page, 2);
  EXPECT_EQ(tall.y, 54);
  EXPECT_EQ(tall.height, 176);
  // A combo box's list opens downward within the page: its row is cut to
  // the room below it, and it moves on when not even a few entries fit.
  PageLayout lists(area);
  lists.Place(Sized(100));  // the next at 158
  ControlPlan combo = Sized(15, 97);
  combo.neededHeight = 47;
  Placement opened = lists.Place(combo);
  EXPECT_EQ(opened.page, 1);
  EXPECT_EQ(opened.y, 158);
  EXPECT_EQ(opened.height, 230 - 158);
  lists.Place(Sized(25));  // the next at 206
  Placement moved = lists.Place(combo);
  EXPECT_EQ(moved.page, 2);
  EXPECT_EQ(moved.height, 97);
}

}  // namespace
