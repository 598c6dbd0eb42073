// How a CONTROL element of a custom dialog becomes an input control: its
// kind, the height of its row, how far the next control moves down, the
// property that holds its value and that value's start. Controls stack from
// top to bottom without gaps.
#pragma once

#include <string>

// The height of one button of a radio button group.
constexpr int kListButtonHeight = 11;

enum class ControlKind { Text, Edit, CheckBox, ComboBox, RadioButtonGroup, BlankLine, Unknown };

// TYPE compared without regard to case.
ControlKind ClassifyControl(const std::string& type);

struct ControlPlan {
  ControlKind kind = ControlKind::Unknown;
  bool writesRow = false;  // a Control row, with its list rows
  int height = 0;          // the Control row's height
  int advance = 0;         // how far the next control moves down
  // The control property, which also names the Registry value that keeps
  // it; empty for a static text (TYPE exactly "Text"), which keeps nothing.
  std::string property;
  // The property's initial value; empty means none.
  std::string initialValue;
  // The control bits: Visible and Enabled (3); a combo box also Sorted
  // (65536), which shows its list in the ComboBox rows' order, the
  // document's, instead of sorting it by its texts.
  int attributes = 3;
  // Whether the control takes the keyboard focus, so that it joins the
  // dialog's tab order: every input control but a static text, and a radio
  // button group only with buttons.
  bool tabStop = false;
};

// `listItems` counts the LISTITEM elements (radio button groups take 11 a
// button); `initialState` is read for check boxes only. A control without
// NAME is a blank line.
ControlPlan PlanControl(const std::string& name, const std::string& type, const std::string& text,
                        const std::string& initialState, int listItems);

// "KALVENSTOKE" + NAME without blanks, upper-cased: the Control row, the
// Property, ComboBox and RadioButton rows and the Registry value all name
// the property by this one spelling. Only a public property (no lower-case
// letter) can be set on the installer's command line and reaches the
// install itself from the wizard.
std::string ControlProperty(const std::string& name);

// The installer ticks a check box whose property has a value: a box marked
// "Checked" starts with its TEXT (or "1" when it has none), any other starts
// without a value.
std::string CheckBoxInitialValue(const std::string& initialState, const std::string& text);
