// The template's wizard as the installer reads it from build/Base.msi: every
// name a dialog, control, event, condition, picture or text style refers to
// exists; the keyboard's tab order of every dialog is one loop through its
// controls; Back and Next lead through the pages in both directions; and
// the inner pages share the frame that custom dialogs are given.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "tests/scenario.h"

using namespace scenario;

namespace {

// The rows of a table, read so that a text holding line breaks stays in
// its row (the export writes such texts as they are).
std::vector<Row> Rows(const std::string& table, std::size_t columns) {
  // msiinfo writes the files of a table's streams into its working folder.
  TempDir workingFolder;
  Result exported = RunProgramIn(workingFolder.path(), {"msiinfo", "export", BuildDir() + "/Base.msi", table});
  EXPECT_EQ(exported.status, 0) << table << ": " << exported.err;
  std::vector<Row> rows;
  std::istringstream lines(exported.out);
  std::string line, pending;
  int number = 0;
  while (std::getline(lines, line)) {
    if (++number <= 3) continue;
    pending += pending.empty() ? line : "\n" + line;
    Row row;
    std::size_t start = 0;
    for (std::size_t tab; (tab = pending.find('\t', start)) != std::string::npos; start = tab + 1)
      row.push_back(pending.substr(start, tab - start));
    row.push_back(pending.substr(start));
    if (row.size() < columns) continue;
    if (!row.back().empty() && row.back().back() == '\r') row.back().pop_back();
    rows.push_back(row);
    pending.clear();
  }
  EXPECT_TRUE(pending.empty()) << table << ": a row without all its columns: " << pending;
  return rows;
}

struct Wizard {
  std::map<std::string, Row> dialogs;                          // by name
  std::map<std::string, std::map<std::string, Row>> controls;  // dialog > control > row
  std::vector<Row> events, conditions, mappings;
  std::map<std::string, std::string> properties;
  std::set<std::string> binaries, styles;

  Wizard() {
    for (Row& row : Rows("Dialog", 10)) dialogs[row[0]] = row;
    for (Row& row : Rows("Control", 12)) controls[row[0]][row[1]] = row;
    events = Rows("ControlEvent", 6);
    conditions = Rows("ControlCondition", 4);
    mappings = Rows("EventMapping", 4);
    for (Row& row : Rows("Property", 2)) properties[row[0]] = row[1];
    for (Row& row : Rows("Binary", 2)) binaries.insert(row[0]);
    for (Row& row : Rows("TextStyle", 5)) styles.insert(row[0]);
  }

  bool HasControl(const std::string& dialog, const std::string& control) const {
    auto found = controls.find(dialog);
    return found != controls.end() && found->second.count(control);
  }

  // The target of the one unconditional NewDialog event of a button.
  std::string NewDialog(const std::string& dialog, const std::string& control) const {
    std::string target;
    for (const Row& event : events)
      if (event[0] == dialog && event[1] == control && event[2] == "NewDialog") {
        EXPECT_TRUE(target.empty()) << dialog << "/" << control << ": more than one NewDialog event";
        EXPECT_EQ(event[4], "1") << dialog << "/" << control;
        target = event[3];
      }
    return target;
  }
};

const Wizard& TheWizard() {
  static const Wizard wizard;
  return wizard;
}

TEST(TemplateWizard, EveryNameItRefersToExists) {
  const Wizard& w = TheWizard();
  ASSERT_FALSE(w.dialogs.empty());
  for (const auto& [name, dialog] : w.dialogs) {
    ASSERT_TRUE(w.controls.count(name)) << name << " has no controls";
    for (int column : {7, 8, 9})
      if (!dialog[column].empty()) {
        EXPECT_TRUE(w.HasControl(name, dialog[column])) << name << ": " << dialog[column];
      }
  }
  const std::set<std::string> dialogEvents{"NewDialog", "SpawnDialog"};
  for (const Row& event : w.events) {
    EXPECT_TRUE(w.HasControl(event[0], event[1])) << event[0] << "/" << event[1];
    if (dialogEvents.count(event[2])) {
      EXPECT_TRUE(w.dialogs.count(event[3])) << event[0] << " leads to " << event[3];
    }
  }
  for (const auto& rows : {w.conditions, w.mappings})
    for (const Row& row : rows) EXPECT_TRUE(w.HasControl(row[0], row[1])) << row[0] << "/" << row[1];
  for (const Row& step : Rows("InstallUISequence", 3))
    if (step[0].find("Dlg") != std::string::npos || step[0] == "ExitDialog" || step[0] == "UserExit" ||
        step[0] == "FatalError") {
      EXPECT_TRUE(w.dialogs.count(step[0])) << "sequence names " << step[0];
    }

  // Pictures through their properties, text styles wherever a text or a
  // property opens with one.
  const std::regex property(R"(\[([A-Za-z_][A-Za-z0-9_.]*)\])"), style(R"(\{[&\\]([A-Za-z0-9_]+)\})");
  for (const auto& [dialog, controls] : w.controls)
    for (const auto& [name, control] : controls) {
      const std::string& text = control[9];
      if (control[2] == "Bitmap") {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, property)) << dialog << "/" << name;
        ASSERT_TRUE(w.properties.count(m[1])) << m[1];
        EXPECT_TRUE(w.binaries.count(w.properties.at(m[1]))) << m[1] << " names no picture";
      }
      for (std::sregex_iterator m(text.begin(), text.end(), style), end; m != end; ++m)
        EXPECT_TRUE(w.styles.count((*m)[1])) << dialog << "/" << name << ": " << (*m)[1];
    }
  for (const char* name : {"DlgTitleFont"}) {
    std::smatch m;
    const std::string& value = w.properties.at(name);
    ASSERT_TRUE(std::regex_match(value, m, style)) << name;
    EXPECT_TRUE(w.styles.count(m[1])) << name;
  }
  EXPECT_TRUE(w.styles.count(w.properties.at("DefaultUIFont")));
  // The error dialog the installer shows its messages in carries the
  // dialog bit that marks it so, and its text control.
  ASSERT_TRUE(w.dialogs.count(w.properties.at("ErrorDialog")));
  EXPECT_TRUE(std::stoi(w.dialogs.at(w.properties.at("ErrorDialog"))[5]) & 65536);
  EXPECT_TRUE(w.HasControl(w.properties.at("ErrorDialog"), "ErrorText"));
}

TEST(TemplateWizard, TabOrderOfEveryDialogIsOneLoopFromItsFirstControl) {
  for (const auto& [name, dialog] : TheWizard().dialogs) {
    const auto& controls = TheWizard().controls.at(name);
    std::set<std::string> seen;
    std::string at = dialog[7];
    while (!at.empty() && !seen.count(at)) {
      seen.insert(at);
      ASSERT_TRUE(controls.count(at)) << name << ": tab order reaches " << at;
      at = controls.at(at)[10];
    }
    EXPECT_EQ(at, dialog[7]) << name << ": the tab order does not come back to its first control";
    // Every button and input is in the loop; pictures, lines, texts
    // and the progress bar need not be.
    for (const auto& [control, row] : controls)
      if (row[2] != "Text" && row[2] != "Bitmap" && row[2] != "Line" && row[2] != "ProgressBar") {
        EXPECT_TRUE(seen.count(control)) << name << "/" << control << " cannot be reached with the keyboard";
      }
  }
}

TEST(TemplateWizard, BackAndNextLeadThroughThePagesBothWays) {
  const Wizard& w = TheWizard();
  const std::vector<std::string> pages{"WelcomeDlg", "LicenseAgreementDlg", "BrowseDlg", "SetupTypeDlg",
                                       "VerifyReadyDlg"};
  for (std::size_t i = 0; i + 1 < pages.size(); ++i) {
    EXPECT_EQ(w.NewDialog(pages[i], "Next"), pages[i + 1]);
    EXPECT_EQ(w.NewDialog(pages[i + 1], "Back"), pages[i]);
  }
  EXPECT_EQ(w.NewDialog("MaintenanceWelcomeDlg", "Next"), "MaintenanceTypeDlg");
  EXPECT_EQ(w.NewDialog("MaintenanceTypeDlg", "RepairButton"), "VerifyRepairDlg");
  EXPECT_EQ(w.NewDialog("MaintenanceTypeDlg", "RemoveButton"), "VerifyRemoveDlg");
  for (const char* verify : {"VerifyRepairDlg", "VerifyRemoveDlg"})
    EXPECT_EQ(w.NewDialog(verify, "Back"), "MaintenanceTypeDlg");

  // The license's Next waits for the accept box; the last pages end the
  // dialog sequence, Finish after any action a build attaches to it.
  EXPECT_TRUE(w.HasControl("LicenseAgreementDlg", "AgreementText"));
  EXPECT_EQ(w.controls.at("LicenseAgreementDlg").at("AgreementText")[2], "ScrollableText");
  std::set<std::string> nextConditions;
  for (const Row& row : w.conditions)
    if (row[0] == "LicenseAgreementDlg" && row[1] == "Next") nextConditions.insert(row[2] + " " + row[3]);
  EXPECT_EQ(nextConditions,
            (std::set<std::string>{"Disable LicenseAccepted <> \"1\"", "Enable LicenseAccepted = \"1\""}));
  auto endsWith = [&](const std::string& dialog, const std::string& control, const std::string& how) {
    for (const Row& event : w.events)
      if (event[0] == dialog && event[1] == control && event[2] == "EndDialog") return event[3] == how ? event[5] : "";
    return std::string();
  };
  EXPECT_EQ(endsWith("ExitDialog", "Finish", "Return"), "999");
  EXPECT_NE(endsWith("VerifyReadyDlg", "Install", "Return"), "");
  EXPECT_NE(endsWith("CancelDlg", "Yes", "Exit"), "");
  EXPECT_NE(endsWith("UserExit", "Finish", "Exit"), "");
  EXPECT_NE(endsWith("FatalError", "Finish", "Exit"), "");
}

TEST(TemplateWizard, InnerPagesHaveTheFrameOfCustomDialogs) {
  // Type, X, Y, width, height of the frame's controls, as custom dialogs
  // get them; every page with a banner is 374 wide and 270 high.
  const std::map<std::string, Row> frame{
      {"BannerBitmap", {"Bitmap", "0", "0", "374", "44"}}, {"BannerLine", {"Line", "0", "44", "374", "0"}},
      {"BottomLine", {"Line", "0", "234", "374", "0"}},    {"Header", {"Text", "15", "6", "200", "15"}},
      {"Back", {"PushButton", "180", "243", "56", "17"}},  {"Cancel", {"PushButton", "304", "243", "56", "17"}}};
  int pages = 0;
  for (const auto& [name, controls] : TheWizard().controls) {
    if (!controls.count("BannerBitmap")) continue;
    ++pages;
    const Row& dialog = TheWizard().dialogs.at(name);
    EXPECT_EQ(Row(dialog.begin() + 3, dialog.begin() + 5), (Row{"374", "270"})) << name;
    for (const auto& [control, where] : frame) {
      auto found = controls.find(control);
      if (found == controls.end()) continue;  // a page of its own buttons (files in use, disk space)
      EXPECT_EQ(Row(found->second.begin() + 2, found->second.begin() + 7), where) << name << "/" << control;
    }
    // The forward button of a page with Back, whatever it is called there,
    // sits where Next does.
    if (!controls.count("Back")) continue;
    int forward = 0;
    for (const auto& [control, row] : controls)
      if (row[2] == "PushButton" && row[3] == "236" && row[4] == "243") ++forward;
    EXPECT_EQ(forward, 1) << name;
  }
  EXPECT_GE(pages, 10);
  for (const char* page : {"LicenseAgreementDlg", "BrowseDlg", "SetupTypeDlg"}) {
    EXPECT_TRUE(TheWizard().HasControl(page, "Header")) << page;
    EXPECT_TRUE(TheWizard().HasControl(page, "Next")) << page;
  }
}

}  // namespace
