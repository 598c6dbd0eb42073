#include "ui/control_layout.h"

#include <gtest/gtest.h>

namespace {

// One CONTROL element and what it becomes: its row's height, the advance
// of the layout, its property and the property's initial value.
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
};

TEST(ControlLayout, EachTypeGetsItsHeightAdvanceAndProperty) {
  const Case cases[] = {
      // Static text: shown, keeps nothing.
      {"Label1", "Text", "Your name:", "", 0, true, 11, 11, "", ""},
      // Classified without regard to case, but only the exact "Text" keeps nothing.
      {"Label2", "text", "Note", "", 0, true, 11, 11, "KALVENSTOKELABEL2", "Note"},
      {"UserName", "Edit", "Jane", "", 0, true, 15, 15, "KALVENSTOKEUSERNAME", "Jane"},
      {"UserName", "edit", "", "", 0, true, 15, 15, "KALVENSTOKEUSERNAME", ""},
      // Check boxes: only a box marked Checked starts ticked.
      {"Subscribe", "CheckBox", "Send news", "Checked", 0, true, 11, 11, "KALVENSTOKESUBSCRIBE", "Send news"},
      {"Subscribe", "CheckBox", "", "Checked", 0, true, 11, 11, "KALVENSTOKESUBSCRIBE", "1"},
      {"Subscribe", "CheckBox", "Send news", "", 0, true, 11, 11, "KALVENSTOKESUBSCRIBE", ""},
      {"Subscribe", "checkbox", "Send news", "Unchecked", 0, true, 11, 11, "KALVENSTOKESUBSCRIBE", ""},
      {"Subscribe", "CheckBox", "Send news", "checked", 0, true, 11, 11, "KALVENSTOKESUBSCRIBE", ""},
      // The combo box's row leaves room for its list; the next control follows 15 below.
      {"Colour", "ComboBox", "2", "", 3, true, 55, 15, "KALVENSTOKECOLOUR", "2"},
      {"Size", "RadioButtonGroup", "M", "", 3, true, 33, 33, "KALVENSTOKESIZE", "M"},
      {"Size", "RadioButtonGroup", "M", "", 0, true, 0, 0, "KALVENSTOKESIZE", "M"},
      // Blank lines and controls without a name write nothing and move 15.
      {"Gap", "BlankLine", "", "", 0, false, 0, 15, "", ""},
      {"", "Edit", "lost", "", 0, false, 0, 15, "", ""},
      {"", "Listbox", "", "", 0, false, 0, 15, "", ""},
      // Unknown types write nothing and do not move.
      {"Choices", "Listbox", "", "", 2, false, 0, 0, "", ""},
      {"Odd", "", "", "", 0, false, 0, 0, "", ""},
      // A name with blanks gives one blank-free property.
      {"Customer Name", "Edit", "", "", 0, true, 15, 15, "KALVENSTOKECUSTOMERNAME", ""},
  };
  for (const Case& c : cases) {
    ControlPlan plan = PlanControl(c.name, c.type, c.text, c.initialState, c.listItems);
    SCOPED_TRACE(std::string(c.name) + " / " + c.type + " / " + c.initialState);
    EXPECT_EQ(plan.writesRow, c.writesRow);
    EXPECT_EQ(plan.height, c.height);
    EXPECT_EQ(plan.advance, c.advance);
    EXPECT_EQ(plan.property, c.property);
    EXPECT_EQ(plan.initialValue, c.initialValue);
  }
}

}  // namespace
