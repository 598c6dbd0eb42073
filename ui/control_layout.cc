// The control layout and persistence rules of custom dialog controls.
#include "ui/control_layout.h"

#include "content/directory_keys.h"
#include "installer/record_helpers.h"

namespace {

constexpr int kLineAdvance = 15;
constexpr int kTextHeight = 11;
constexpr int kEditHeight = 15;
// The row leaves room for the drop-down list, which opens over the
// controls below; the next control follows below the closed box.
constexpr int kComboBoxHeight = 55;
constexpr int kComboBoxAdvance = 15;
constexpr int kVisibleEnabledSorted = 65539;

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

ControlPlan PlanControl(const std::string& name, const std::string& type, const std::string& text,
                        const std::string& initialState, int listItems) {
  ControlPlan plan;
  if (name.empty()) {
    plan.kind = ControlKind::BlankLine;
    plan.advance = kLineAdvance;
    return plan;
  }
  plan.kind = ClassifyControl(type);
  switch (plan.kind) {
    case ControlKind::Text:
      plan.height = kTextHeight;
      break;
    case ControlKind::Edit:
      plan.height = kEditHeight;
      break;
    case ControlKind::CheckBox:
      plan.height = kTextHeight;
      break;
    case ControlKind::ComboBox:
      plan.height = kComboBoxHeight;
      break;
    case ControlKind::RadioButtonGroup:
      plan.height = kListButtonHeight * listItems;
      break;
    case ControlKind::BlankLine:
      plan.advance = kLineAdvance;
      return plan;
    case ControlKind::Unknown:
      return plan;
  }
  plan.writesRow = true;
  plan.advance = plan.kind == ControlKind::ComboBox ? kComboBoxAdvance : plan.height;
  if (plan.kind == ControlKind::ComboBox) plan.attributes = kVisibleEnabledSorted;
  plan.tabStop = plan.kind != ControlKind::Text && plan.height > 0;
  // Only the exact spelling marks a static text; "text" is classified as
  // one but keeps a value like every other input control.
  if (type == "Text") return plan;
  plan.property = ControlProperty(name);
  plan.initialValue = plan.kind == ControlKind::CheckBox ? CheckBoxInitialValue(initialState, text) : text;
  return plan;
}

std::string ControlProperty(const std::string& name) { return "KALVENSTOKE" + UpperCaseLetters(StripSpaces(name)); }

std::string CheckBoxInitialValue(const std::string& initialState, const std::string& text) {
  if (initialState != "Checked") return {};
  return text.empty() ? "1" : text;
}
