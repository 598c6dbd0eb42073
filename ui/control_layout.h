// How the CONTROL elements of a custom dialog become input controls on its
// pages: each control's kind, its size from its text (ui/text_height.h),
// the property that holds its value and that value's start, and the page
// layout that stacks the controls from the top, a gap apart, and carries on
// to a further page of the dialog when the next one does not fit above the
// page's bottom.
#pragma once

#include <string>
#include <vector>

enum class ControlKind { Text, Edit, CheckBox, ComboBox, RadioButtonGroup, BlankLine, Unknown };

// TYPE compared without regard to case.
ControlKind ClassifyControl(const std::string& type);

// What the document says of one CONTROL element.
struct ControlEntry {
  std::string name;
  std::string type;
  std::string text;
  std::string initialState;            // read for check boxes only
  std::vector<std::string> listTexts;  // the DISPLAY of each LISTITEM
};

struct ControlPlan {
  ControlKind kind = ControlKind::Unknown;
  bool writesRow = false;  // a Control row, with its list rows
  // The room the control takes on the page: the next one starts below it.
  int height = 0;
  // The Control row's height: a combo box's row holds its open list, which
  // covers what lies below the closed box while it is open.
  int rowHeight = 0;
  // The least room the row must have below its top: a combo box's list
  // opens downward within the page, and shows a few entries at least.
  int neededHeight = 0;
  // A radio button group's buttons, each as high as its text, from the top.
  std::vector<int> buttonHeights;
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

// The control as it is laid out `width` units wide. A control without NAME
// is a blank line.
ControlPlan PlanControl(const ControlEntry& entry, int width);

// The space between two radio buttons of a group.
inline constexpr int kRadioButtonGap = 3;

// The installer ticks a check box whose property has a value: a box marked
// "Checked" starts with its TEXT (or "1" when it has none), any other starts
// without a value.
std::string CheckBoxInitialValue(const std::string& initialState, const std::string& text);

// The part of a page that its frame leaves to the dialog's own controls:
// from `top` down to `bottom`, the lowest a control may reach, `width`
// wide from `x`.
struct PageArea {
  int x = 0;
  int top = 0;
  int width = 0;
  int bottom = 0;
};

// Where one control's row goes: its page (from 1) and its rectangle.
struct Placement {
  int page = 1;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Stacks controls on the pages of one dialog, each page's area alike.
class PageLayout {
 public:
  explicit PageLayout(const PageArea& area);

  // The control goes below the one before it, a gap apart, or at the top
  // of the next page when it would reach below the bottom. A control that
  // writes no row (a blank line) only moves the next one down, and never
  // starts a page of its own. A control taller than a whole page is cut to
  // the page.
  Placement Place(const ControlPlan& plan);

  int pages() const { return page_; }

 private:
  PageArea area_;
  int page_ = 1;
  int y_;
};

// The space between two controls.
inline constexpr int kControlGap = 4;
