// SetWizardTexts: the standard pages' texts in the product's language, and
// the document's own texts for any of them.
//
// A text is named by where it lives: "Dialog/Control" for a control's text,
// "Title/Dialog" for a page's title, "RadioButton/Property/Order",
// "UIText/Key", "Error/Number", "ActionText/Action", and "Property/Name" for
// the buttons' texts (ButtonText_*) and "Setup", which the titles name.
#include <map>

#include "base/text.h"
#include "builder/package_builder.h"
#include "installer/record_helpers.h"

namespace {

// One table's texts: how a row's name is made and which column holds its
// text.
struct TextTable {
  const char* prefix;  // the name's first part, or "" for controls
  const char* table;
  UINT textColumn;
  UINT keyColumns[2];  // the key columns that follow the prefix, 0 for none
};

constexpr TextTable kTextTables[] = {
    {"", "Control", 10, {1, 2}},         {"Title", "Dialog", 7, {1, 0}}, {"RadioButton", "RadioButton", 8, {1, 2}},
    {"UIText", "UIText", 2, {1, 0}},     {"Error", "Error", 2, {1, 0}},  {"ActionText", "ActionText", 2, {1, 0}},
    {"Property", "Property", 2, {1, 0}},
};

// The properties whose values are texts of the wizard.
bool IsTextProperty(const std::string& name) { return name == "Setup" || name.starts_with("ButtonText_"); }

std::string RowName(const TextTable& table, MSIHANDLE row) {
  std::string name = table.prefix;
  for (UINT column : table.keyColumns) {
    if (!column) continue;
    if (!name.empty()) name += '/';
    name += GetRecordString(row, column);
  }
  return name;
}

// The text's leading style: "{&DlgFontBold8}", "{\Style}", or a property
// reference whose value is one ("[DlgTitleFont]"), which a translated text
// keeps so that it looks like the English one.
std::string StylePrefix(MSIHANDLE database, const std::string& text) {
  if (text.starts_with("{&") || text.starts_with("{\\")) {
    const std::size_t end = text.find('}');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
  }
  if (text.starts_with("[")) {
    const std::size_t end = text.find(']');
    if (end == std::string::npos) return {};
    const std::string value = FindRowCaseBlind(database, "Property", 1, text.substr(1, end - 1), 2);
    if (value.starts_with("{&") || value.starts_with("{\\")) return text.substr(0, end + 1);
  }
  return {};
}

// A text of the document: its own line breaks as the wizard's (CR LF).
std::string WithWindowsLineEnds(const std::string& text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) result += '\r';
    result += text[i];
  }
  return result;
}

struct WantedText {
  std::string text;
  bool found = false;
};

// Writes each wanted text of the table into its row; marks those found.
// Answers whether the table could be read and every text written.
bool UpdateTexts(MSIHANDLE database, const TextTable& table, std::map<std::string, WantedText>& wanted) {
  MsiHandle view;
  if (MsiDatabaseOpenViewA(database, ("select * from `" + std::string(table.table) + "`").c_str(), view.out()) !=
          ERROR_SUCCESS ||
      MsiViewExecute(view.get(), 0) != ERROR_SUCCESS)
    return false;
  bool written = true;
  MsiHandle row;
  while (MsiViewFetch(view.get(), row.out()) == ERROR_SUCCESS) {
    const std::string name = RowName(table, row.get());
    if (std::string_view(table.prefix) == "Property" && !IsTextProperty(GetRecordString(row.get(), 1))) continue;
    auto it = wanted.find(LowerCase(name));
    if (it == wanted.end()) continue;
    it->second.found = true;
    std::string text = it->second.text;
    if (table.textColumn == 10 && StylePrefix(database, text).empty())
      text = StylePrefix(database, GetRecordString(row.get(), table.textColumn)) + text;
    MsiRecordSetStringA(row.get(), table.textColumn, text.c_str());
    written = MsiViewModify(view.get(), MSIMODIFY_UPDATE, row.get()) == ERROR_SUCCESS && written;
  }
  row.reset();
  MsiViewClose(view.get());
  return written;
}

// Which table a name belongs to: its first part, else the Control table.
const TextTable& TableOfName(const std::string& name) {
  const std::string first = LowerCase(name.substr(0, name.find('/')));
  for (const TextTable& table : kTextTables)
    if (*table.prefix && first == LowerCase(table.prefix)) return table;
  return kTextTables[0];
}

}  // namespace

void CPackageBuilder::SetWizardTexts(const WizardTranslation& translation, const std::string& uiPath) {
  // The translation first, the document's own texts over it; by name
  // without regard to case, grouped by table.
  std::map<std::string, std::map<std::string, WantedText>> wanted;  // table, lower-cased name
  for (const WizardText& each : translation.texts)
    wanted[TableOfName(each.name).table][LowerCase(each.name)] = {each.text, false};
  std::vector<std::pair<std::string, std::string>> ownTexts;  // element path, name
  ForEachElement(uiPath + "/TEXT", [&](const std::string& element) {
    const std::string name = Text(element + "/NAME");
    wanted[TableOfName(name).table][LowerCase(name)] = {WithWindowsLineEnds(Text(element + "/VALUE")), false};
    ownTexts.emplace_back(element, name);
  });
  if (wanted.empty()) return;

  for (const TextTable& table : kTextTables)
    if (auto it = wanted.find(table.table); it != wanted.end() && !UpdateTexts(database(), table, it->second))
      ReportFailure(Concatenate({paths_.packagePath, ": cannot write the wizard's texts into the ", table.table,
                                 " table"}));

  // A translation may name a text that this template does without; a
  // document's name that finds no text is a mistake to be told.
  for (const auto& [element, name] : ownTexts)
    if (!wanted[TableOfName(name).table][LowerCase(name)].found)
      ReportElementFailure(DescribeElement(element + "/NAME"), name,
                           "names no text of the wizard (Dialog/Control, Title/Dialog, RadioButton/Property/Order, "
                           "UIText/Key, Error/Number, ActionText/Action or Property/ButtonText_...)");
}
