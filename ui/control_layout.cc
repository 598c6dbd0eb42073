// The sizes, persistence rules and page layout of custom dialog controls.
#include "ui/control_layout.h"

#include <algorithm>

#include "base/text.h"
#include "ui/dialog_keys.h"
#include "ui/text_height.h"

namespace {

constexpr int kEditHeight = 15;
// The closed combo box, and each entry of its open list.
constexpr int kComboBoxHeight = 15;
constexpr int kListEntryHeight = 10;
constexpr int kMostListEntries = 8;
constexpr int kFewestListEntries = 3;
// The box or circle of a check box or radio button, and its space to the
// text beside it.
constexpr int kMarkWidth = 14;
constexpr int kVisibleEnabledSorted = 65539;

// The height of a text beside a check mark or a radio button.
int MarkedTextHeight(const std::string& text, int width) {
  return WrappedTextHeight(text, std::max(width - kMarkWidth, 1));
}

}  // namespace

ControlKind ClassifyControl(const std::string& type) {
  static const struct {
    const char* type;
    ControlKind kind;
  } kKinds[] = {
      {"Text", ControlKind::Text},
      {"Edit", ControlKind::Edit},
      {"CheckBox", ControlKind::CheckBox},
      {"ComboBox", ControlKind::ComboBox},
      {"RadioButtonGroup", ControlKind::RadioButtonGroup},
      {"BlankLine", ControlKind::BlankLine},
  };
  for (const auto& entry : kKinds)
    if (EqualsCaseBlind(type, entry.type)) return entry.kind;
  return ControlKind::Unknown;
}

ControlPlan PlanControl(const ControlEntry& entry, int width) {
  ControlPlan plan;
  plan.kind = entry.name.empty() ? ControlKind::BlankLine : ClassifyControl(entry.type);
  switch (plan.kind) {
    case ControlKind::Text:
      plan.height = WrappedTextHeight(entry.text, width);
      break;
    case ControlKind::Edit:
      plan.height = kEditHeight;
      break;
    case ControlKind::CheckBox:
      plan.height = MarkedTextHeight(entry.text, width);
      break;
    case ControlKind::ComboBox: {
      const int entries = std::max<int>(entry.listTexts.size(), 1);
      plan.height = kComboBoxHeight;
      plan.rowHeight = kComboBoxHeight + kListEntryHeight * std::min(entries, kMostListEntries) + 2;
      plan.neededHeight = kComboBoxHeight + kListEntryHeight * std::min(entries, kFewestListEntries) + 2;
      break;
    }
    case ControlKind::RadioButtonGroup:
      for (const std::string& option : entry.listTexts) {
        if (!plan.buttonHeights.empty()) plan.height += kRadioButtonGap;
        plan.buttonHeights.push_back(MarkedTextHeight(option, width));
        plan.height += plan.buttonHeights.back();
      }
      break;
    case ControlKind::BlankLine:
      plan.height = kTextLineHeight;
      return plan;
    case ControlKind::Unknown:
      return plan;
  }
  plan.rowHeight = std::max(plan.rowHeight, plan.height);
  plan.neededHeight = std::max(plan.neededHeight, plan.height);
  plan.writesRow = true;
  if (plan.kind == ControlKind::ComboBox) plan.attributes = kVisibleEnabledSorted;
  plan.tabStop = plan.kind != ControlKind::Text && plan.height > 0;
  // Only the exact spelling marks a static text; "text" is classified as
  // one but keeps a value like every other input control.
  if (entry.type == "Text") return plan;
  plan.property = ControlProperty(entry.name);
  plan.initialValue =
      plan.kind == ControlKind::CheckBox ? CheckBoxInitialValue(entry.initialState, entry.text) : entry.text;
  return plan;
}

std::string CheckBoxInitialValue(const std::string& initialState, const std::string& text) {
  if (initialState != "Checked") return {};
  return text.empty() ? "1" : text;
}

PageLayout::PageLayout(const PageArea& area) : area_(area), y_(area.top) {}

Placement PageLayout::Place(const ControlPlan& plan) {
  if (plan.writesRow && y_ > area_.top && y_ + plan.neededHeight > area_.bottom) {
    ++page_;
    y_ = area_.top;
  }
  const int room = std::max(area_.bottom - y_, 0);
  Placement at{page_, area_.x, y_, area_.width, std::min(plan.rowHeight, room)};
  if (plan.height > 0) y_ += std::min(plan.height, room) + kControlGap;
  return at;
}
