#include "ui/control_layout.h"

#include <gtest/gtest.h>

namespace {

// One CONTROL element and what it becomes: its row's height, the advance
// of the layout, its property and the property's initial value, its
// control bits and whether it joins the tab order.
struct Case {
  const char* name;
  const char* type;
  const char* text;
  const char* initialState;
  int listItems;
  bool writesRow;
  int height;
  int advance;
  const char* property;
  const char* initialValue;
  int attributes;
  bool tabStop;
};

TEST(ControlLayout, EachTypeGetsItsHeightAdvanceAndProperty) {
  const Case cases[] = {
      // Static text: shown, keeps nothing.
      {"Label1", "Text", "Your name:", "", 0, true, 11, 11, "", "", 3, false},
      // Classified without regard to case, but only the exact "Text" keeps nothing.
      {"Label2", "text", "Note", "", 0, true, 11, 11, "KALVENSTOKELABEL2", "Note", 3, false},
      {"UserName", "Edit", "Jane", "", 0, true, 15, 15, "KALVENSTOKEUSERNAME", "Jane", 3, true},
      {"UserName", "edit", "", "", 0, true, 15, 15, "KALVENSTOKEUSERNAME", "", 3, true},
      // Check boxes: only a box marked Checked starts ticked.
      {"Subscribe", "CheckBox", "Send news", "Checked", 0, true, 11, 11, "KALVENSTOKESUBSCRIBE", "Send news", 3, true},
      {"Subscribe", "CheckBox", "", "Checked", 0, true, 11, 11, "KALVENSTOKESUBSCRIBE", "1", 3, true},
      {"Subscribe", "CheckBox", "Send news", "", 0, true, 11, 11, "KALVENSTOKESUBSCRIBE", "", 3, true},
      {"Subscribe", "checkbox", "Send news", "Unchecked", 0, true, 11, 11, "KALVENSTOKESUBSCRIBE", "", 3, true},
      {"Subscribe", "CheckBox", "Send news", "checked", 0, true, 11, 11, "KALVENSTOKESUBSCRIBE", "", 3, true},
      // The combo box's row leaves room for its list; the next control follows 15 below.
      // Its list keeps the document's order (the Sorted bit).
      {"Colour", "ComboBox", "2", "", 3, true, 55, 15, "KALVENSTOKECOLOUR", "2", 65539, true},
      {"Size", "RadioButtonGroup", "M", "", 3, true, 33, 33, "KALVENSTOKESIZE", "M", 3, true},
      // A group without buttons has nothing to take the focus.
      {"Size", "RadioButtonGroup", "M", "", 0, true, 0, 0, "KALVENSTOKESIZE", "M", 3, false},
      // Blank lines and controls without a name write nothing and move 15.
      {"Gap", "BlankLine", "", "", 0, false, 0, 15, "", "", 3, false},
      {"", "Edit", "lost", "", 0, false, 0, 15, "", "", 3, false},
      {"", "Listbox", "", "", 0, false, 0, 15, "", "", 3, false},
      // Unknown types write nothing and do not move.
      {"Choices", "Listbox", "", "", 2, false, 0, 0, "", "", 3, false},
      {"Odd", "", "", "", 0, false, 0, 0, "", "", 3, false},
      // A name with blanks gives one blank-free property.
      {"Customer Name", "Edit", "", "", 0, true, 15, 15, "KALVENSTOKECUSTOMERNAME", "", 3, true},
  };
  for (const Case& c : cases) {
    ControlPlan plan = PlanControl(c.name, c.type, c.text, c.initialState, c.listItems);
    SCOPED_TRACE(std::string(c.name) + " / " + c.type + " / " + c.initialState);
    EXPECT_EQ(plan.writesRow, c.writesRow);
    EXPECT_EQ(plan.height, c.height);
    EXPECT_EQ(plan.advance, c.advance);
    EXPECT_EQ(plan.property, c.property);
    EXPECT_EQ(plan.initialValue, c.initialValue);
    EXPECT_EQ(plan.attributes, c.attributes);
    EXPECT_EQ(plan.tabStop, c.tabStop);
  }
}

}  // namespace
