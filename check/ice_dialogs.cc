// The consistency rules of the user interface: what controls show and
// list, the dialogs every interface needs, text styles, option groups'
// properties and the dialogs that events open.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "base/text.h"
#include "check/ice_checks.h"
#include "check/ice_support.h"

using namespace ice;

namespace {

// Control attributes: a push button or option shows a bitmap or an icon
// named by its text; the property names the property to use.
constexpr long long kBitmap = 0x40000;
constexpr long long kIcon = 0x80000;
constexpr long long kIndirect = 0x8;

std::string ControlName(const PackageTable& controls, const Row& row) {
  return Text(controls, row, "Dialog_") + "." + Text(controls, row, "Control");
}

// Whether a text is (or holds) formatted text the installer fills in at
// run time, which the tables alone cannot judge.
bool Formatted(const std::string& text) { return text.find('[') != std::string::npos; }

}  // namespace

void CheckIce17(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& controls = tables["Control"];
  const PackageTable& binary = tables["Binary"];
  // The control types whose entries live in a table of their own; the
  // installer fills the files-in-use list itself.
  static const std::map<std::string, std::string, std::less<>> kListTables = {
      {"RadioButtonGroup", "RadioButton"}, {"ComboBox", "ComboBox"}, {"ListBox", "ListBox"}, {"ListView", "ListView"}};
  for (const Row& row : controls.rows) {
    const std::string& type = Text(controls, row, "Type");
    const std::string& text = Text(controls, row, "Text");
    long long attributes = Bits(controls, row, "Attributes");
    bool image = type == "Bitmap" || type == "Icon" ||
                 ((type == "PushButton" || type == "CheckBox") && (attributes & (kBitmap | kIcon)));
    // A picture is often named through a property ("[DialogBitmap]"), which
    // the Property table gives; other formatted text is the run's.
    std::string picture = text;
    if (text.size() > 2 && text.front() == '[' && text.back() == ']' && !Formatted(text.substr(1)))
      picture = PropertyValue(tables, text.substr(1, text.size() - 2)).value_or(text);
    if (image && !Formatted(picture) && !binary.Holds("Name", picture))
      Report(findings, "ICE17", Severity::Error, controls, row, "Text",
             "Bitmap or icon " + Quote(picture) + " of control " + Quote(ControlName(controls, row)) +
                 " was not found in the Binary table");
    auto list = kListTables.find(type);
    if (list == kListTables.end() || (attributes & kIndirect)) continue;
    const std::string& property = Text(controls, row, "Property");
    if (property.empty() || property == "FileInUseProcess") continue;
    if (!tables[list->second].Holds("Property", property))
      Report(findings, "ICE17", Severity::Error, controls, row, "Property",
             type + " control " + Quote(ControlName(controls, row)) + " must have entries in the " + list->second +
                 " table for its property " + Quote(property));
  }
}

void CheckIce20(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& dialogs = tables["Dialog"];
  if (dialogs.rows.empty()) return;  // a package without an interface of its own
  const PackageTable& controls = tables["Control"];
  // The error dialog, which the ErrorDialog property names, shows the
  // installer's messages in its ErrorText control.
  std::optional<std::string> errorDialog = PropertyValue(tables, "ErrorDialog");
  if (!errorDialog || errorDialog->empty()) {
    Report(findings, "ICE20", Severity::Error, "Property", "ErrorDialog", "Value",
           "The ErrorDialog property is not set in the Property table; it must name the error dialog");
  } else if (!dialogs.Holds("Dialog", *errorDialog)) {
    Report(findings, "ICE20", Severity::Error, "Property", "ErrorDialog", "Value",
           "The ErrorDialog property names the dialog " + Quote(*errorDialog) + ", which the Dialog table lacks");
  } else {
    bool hasText = false;
    for (const Row& row : controls.rows)
      hasText |= Text(controls, row, "Dialog_") == *errorDialog && Text(controls, row, "Control") == "ErrorText";
    if (!hasText)
      Report(findings, "ICE20", Severity::Error, "Dialog", *errorDialog, "",
             "The error dialog " + Quote(*errorDialog) + " has no ErrorText control");
  }
  // The dialogs shown when the install ends: completed, cancelled, failed.
  const PackageTable& ui = tables["InstallUISequence"];
  if (!ui.present) return;
  static const struct {
    long long sequence;
    const char* what;
  } kEnds[] = {{-1, "Exit"}, {-2, "UserExit"}, {-3, "FatalError"}};
  for (const auto& end : kEnds) {
    bool found = false;
    for (const Row& row : ui.rows)
      found |= Number(ui, row, "Sequence") == end.sequence && dialogs.Holds("Dialog", Text(ui, row, "Action"));
    if (!found)
      Report(findings, "ICE20", Severity::Error, "InstallUISequence", "", "Sequence",
             std::string(end.what) + " dialog not found in the InstallUISequence table (a dialog at sequence " +
                 std::to_string(end.sequence) + ")");
  }
}

void CheckIce31(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& controls = tables["Control"];
  const PackageTable& styles = tables["TextStyle"];
  for (const Row& row : controls.rows) {
    const std::string& text = Text(controls, row, "Text");
    // "{\Style}" and "{&Style}" choose a style of the TextStyle table.
    for (std::size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1)) {
      if (at + 1 >= text.size() || (text[at + 1] != '\\' && text[at + 1] != '&')) continue;
      std::size_t end = text.find('}', at);
      if (end == std::string::npos) break;
      // A style's name is an identifier: other text in braces (the rich
      // text of a scrolling control) chooses no style.
      std::string style = text.substr(at + 2, end - at - 2);
      bool identifier = !style.empty() && std::all_of(style.begin(), style.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
      });
      if (identifier && !styles.Holds("TextStyle", style)) {
        Report(findings, "ICE31", Severity::Error, controls, row, "Text",
               "Control " + Quote(ControlName(controls, row)) + " uses the undefined TextStyle " + Quote(style));
        break;
      }
    }
  }
}

void CheckIce34(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& controls = tables["Control"];
  for (const Row& row : controls.rows) {
    if (Text(controls, row, "Type") != "RadioButtonGroup") continue;
    std::string property = Text(controls, row, "Property");
    std::string name = Quote(ControlName(controls, row));
    if (property.empty()) {
      Report(findings, "ICE34", Severity::Error, controls, row, "Property",
             "RadioButtonGroup control " + name + " has no property");
      continue;
    }
    if (Bits(controls, row, "Attributes") & kIndirect) {
      // The property's value is the name of the property the group sets.
      std::optional<std::string> indirect = PropertyValue(tables, property);
      if (!indirect || indirect->empty()) {
        Report(findings, "ICE34", Severity::Error, controls, row, "Property",
               "Property " + Quote(property) + " of the indirect RadioButtonGroup control " + name +
                   " must be defined in the Property table");
        continue;
      }
      property = *indirect;
    }
    std::optional<std::string> value = PropertyValue(tables, property);
    if (!value || value->empty())
      Report(findings, "ICE34", Severity::Error, controls, row, "Property",
             "Property " + Quote(property) + " of RadioButtonGroup control " + name +
                 " must be given a default value in the Property table");
  }
}

void CheckIce44(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& events = tables["ControlEvent"];
  const PackageTable& dialogs = tables["Dialog"];
  for (const Row& row : events.rows) {
    const std::string& event = Text(events, row, "Event");
    if (event != "NewDialog" && event != "SpawnDialog" && event != "SpawnWaitDialog") continue;
    const std::string& argument = Text(events, row, "Argument");
    if (Formatted(argument) || dialogs.Holds("Dialog", argument)) continue;
    Report(findings, "ICE44", Severity::Error, events, row, "Argument",
           "The control event of control " + Quote(Text(events, row, "Dialog_") + "." + Text(events, row, "Control_")) +
               " is " + event + ", but its argument " + Quote(argument) + " is not a valid entry in the Dialog table");
  }
}
