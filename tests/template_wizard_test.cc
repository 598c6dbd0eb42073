// The template's wizard as the installer reads it from build/Base.msi: every
// name a dialog, control, event, condition, picture or text style refers to
// exists; the keyboard's tab order of every dialog is one loop through its
// controls; Back and Next lead through the pages in both directions; and
// the inner pages share the frame that custom dialogs are given.
#include <gtest/gtest.h>

#include <algorithm>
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
  scenario::Result exported = RunProgramIn(workingFolder.path(), {"msiinfo", "export", BuildDir() + "/Base.msi", table});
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

  // The target of a button's one NewDialog event under `condition`.
  std::string NewDialog(const std::string& dialog, const std::string& control,
                        const std::string& condition = "1") const {
    std::string target;
    for (const Row& event : events)
      if (event[0] == dialog && event[1] == control && event[2] == "NewDialog" && event[4] == condition) {
        EXPECT_TRUE(target.empty()) << dialog << "/" << control << ": more than one NewDialog event";
        target = event[3];
      }
    return target;
  }

  // The events of a button in their order: "Event Argument [Condition]".
  std::vector<std::string> Events(const std::string& dialog, const std::string& control) const {
    std::vector<std::pair<int, std::string>> found;
    for (const Row& event : events)
      if (event[0] == dialog && event[1] == control)
        found.push_back({std::stoi(event[5]), event[2] + " " + event[3] + " [" + event[4] + "]"});
    std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<std::string> texts;
    for (auto& [ordering, text] : found) texts.push_back(text);
    return texts;
  }

  std::set<std::string> Conditions(const std::string& dialog, const std::string& control) const {
    std::set<std::string> found;
    for (const Row& row : conditions)
      if (row[0] == dialog && row[1] == control) found.insert(row[2] + " " + row[3]);
    return found;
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
    // The folder page leads on only to a folder on a drive that exists.
    EXPECT_EQ(w.NewDialog(pages[i], "Next", pages[i] == "BrowseDlg" ? "NOT FolderRefused" : "1"), pages[i + 1]);
    EXPECT_EQ(w.NewDialog(pages[i + 1], "Back"), pages[i]);
  }
  EXPECT_EQ(w.NewDialog("MaintenanceWelcomeDlg", "Next"), "MaintenanceTypeDlg");
  // Repair and Remove choose; Next, enabled by the choice, leads on.
  EXPECT_EQ(w.Events("MaintenanceTypeDlg", "RepairButton"),
            (std::vector<std::string>{"[MaintenanceChoice] Repair [1]"}));
  EXPECT_EQ(w.Events("MaintenanceTypeDlg", "RemoveButton"),
            (std::vector<std::string>{"[MaintenanceChoice] Remove [1]"}));
  EXPECT_EQ(w.NewDialog("MaintenanceTypeDlg", "Next", "MaintenanceChoice = \"Repair\""), "VerifyRepairDlg");
  EXPECT_EQ(w.NewDialog("MaintenanceTypeDlg", "Next", "MaintenanceChoice = \"Remove\""), "VerifyRemoveDlg");
  EXPECT_EQ(w.Conditions("MaintenanceTypeDlg", "Next"),
            (std::set<std::string>{"Enable MaintenanceChoice", "Disable NOT MaintenanceChoice",
                                   "Default MaintenanceChoice"}));
  EXPECT_EQ(std::stoi(w.controls.at("MaintenanceTypeDlg").at("Next")[7]) & 2, 0) << "Next is enabled before a choice";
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

namespace {

// The folder page and the browse page it opens lead on only to a folder
// that can be made: on a drive that exists, with no file in its way. A
// script action (which the installer runs on both systems) tells, and a
// refused folder opens a notice instead.
TEST(TemplateWizard, FolderPagesLeadOnOnlyToAFolderThatCanBeMade) {
  const Wizard& w = TheWizard();
  EXPECT_EQ(w.Events("BrowseDlg", "Next"),
            (std::vector<std::string>{"DoAction CheckFolder [1]", "SetTargetPath INSTALLDIR [NOT FolderRefused]",
                                      "NewDialog SetupTypeDlg [NOT FolderRefused]",
                                      "SpawnDialog FolderRefusedDlg [FolderRefused]"}));
  EXPECT_EQ(w.Events("FolderBrowseDlg", "OK"),
            (std::vector<std::string>{"DoAction CheckFolder [1]", "SetTargetPath [_BrowseProperty] [NOT FolderRefused]",
                                      "EndDialog Return [NOT FolderRefused]",
                                      "SpawnDialog FolderRefusedDlg [FolderRefused]"}));
  // Change opens the browse page on the install folder; its Cancel puts
  // back the folder it opened with.
  EXPECT_EQ(w.Events("BrowseDlg", "Change"),
            (std::vector<std::string>{"[_BrowseProperty] INSTALLDIR [1]", "[FolderBeforeBrowse] [INSTALLDIR] [1]",
                                      "SpawnDialog FolderBrowseDlg [1]"}));
  EXPECT_EQ(w.Events("FolderBrowseDlg", "Cancel"),
            (std::vector<std::string>{"Reset 0 [1]", "[INSTALLDIR] [FolderBeforeBrowse] [1]", "EndDialog Return [1]"}));
  EXPECT_EQ(w.Events("FolderBrowseDlg", "Up"), (std::vector<std::string>{"DirectoryListUp 0 [1]"}));
  EXPECT_EQ(w.Events("FolderBrowseDlg", "NewFolder"), (std::vector<std::string>{"DirectoryListNew 0 [1]"}));
  // The list, the drives and the path all edit the folder that
  // _BrowseProperty names (the indirect bit).
  for (const char* control : {"DirectoryList", "LookIn", "PathEdit"}) {
    const Row& row = w.controls.at("FolderBrowseDlg").at(control);
    EXPECT_EQ(row[8], "_BrowseProperty") << control;
    EXPECT_TRUE(std::stoi(row[7]) & 8) << control;
  }
  EXPECT_EQ(w.properties.at("_BrowseProperty"), "INSTALLDIR");

  // The check: a script that goes on when it cannot run, so a system
  // without the script engine keeps its wizard working; it sets the
  // properties the events and the notice read.
  std::map<std::string, Row> actions;
  for (Row& action : Rows("CustomAction", 4)) actions[action[0]] = action;
  ASSERT_TRUE(actions.count("CheckFolder"));
  EXPECT_EQ(std::stoi(actions["CheckFolder"][1]), 6 | 64);
  EXPECT_EQ(actions["CheckFolder"][2], "checkfolder");
  EXPECT_TRUE(w.binaries.count("checkfolder"));
  const std::string script = ReadFile(SourceDir() + "/template/Binary/checkfolder.vbs");
  for (const char* part :
       {"Function CheckFolder()", "DriveExists", "FileExists", "Session.Property(\"INSTALLDIR\")",
        "Session.Property(\"FolderRefused\") = \"1\"", "Session.Property(\"FolderBlockedBy\") = part",
        "Session.Property(\"FolderDriveMissing\") = \"1\""})
    EXPECT_NE(script.find(part), std::string::npos) << part;
  // The notice says which of the two it is.
  EXPECT_EQ(w.Conditions("FolderRefusedDlg", "DriveMissing"), (std::set<std::string>{"Show FolderDriveMissing"}));
  EXPECT_EQ(w.Conditions("FolderRefusedDlg", "FileInTheWay"), (std::set<std::string>{"Show FolderBlockedBy"}));
  EXPECT_NE(w.controls.at("FolderRefusedDlg").at("FileInTheWay")[9].find("[FolderBlockedBy]"), std::string::npos);
}

// The installer's messages for the common failures reach its error page
// (the ErrorDialog) with the path they are about.
TEST(TemplateWizard, CommonFailuresHaveMessagesThatNameTheirPath) {
  std::map<std::string, std::string> messages;
  for (Row& row : Rows("Error", 2)) messages[row[0]] = row[1];
  const std::vector<std::pair<const char*, const char*>> failures = {
      {"1303", "[2]"},  // no access to a folder
      {"1306", "[2]"},  // a file in use
      {"1307", "[2]"},  // disk full
      {"1310", "[3]"},  // a file that cannot be written
      {"1312", "[2]"},  // a folder where a file stands
      {"1317", "[2]"},  // a folder that cannot be created
      {"1321", "[2]"},  // no right to change a file
      {"1327", "[2]"},  // a drive that does not exist
      {"1601", "[2]"},  // out of disk space on a volume
  };
  for (auto [error, path] : failures) {
    ASSERT_TRUE(messages.count(error)) << error;
    EXPECT_NE(messages[error].find(path), std::string::npos) << error << ": " << messages[error];
  }
  EXPECT_EQ(TheWizard().properties.at("ErrorDialog"), "ErrorDlg");
}

// An older version started over a newer one shows a page of the wizard
// that names the product and its version, and ends there: neither the
// bare message of the execute sequence's refusal nor the cancelled page.
TEST(TemplateWizard, AnOlderVersionEndsOnTheRefusalPage) {
  std::map<std::string, Row> steps;
  for (Row& step : Rows("InstallUISequence", 3)) steps[step[0]] = step;
  ASSERT_TRUE(steps.count("DowngradeDlg") && steps.count("PreventDowngrade"));
  EXPECT_EQ(steps["DowngradeDlg"][1], steps["PreventDowngrade"][1]);
  EXPECT_LT(std::stoi(steps["DowngradeDlg"][2]), std::stoi(steps["PreventDowngrade"][2]));
  EXPECT_GT(std::stoi(steps["DowngradeDlg"][2]), std::stoi(steps["FindRelatedProducts"][2]));
  EXPECT_EQ(steps["UserExit"][1], "NOT NEWERVERSIONFOUND OR Installed");
  const Wizard& w = TheWizard();
  const std::string& text = w.controls.at("DowngradeDlg").at("Description")[9];
  for (const char* property : {"[ProductName]", "[ProductVersion]"})
    EXPECT_NE(text.find(property), std::string::npos) << property;
  EXPECT_EQ(w.Events("DowngradeDlg", "Finish"), (std::vector<std::string>{"EndDialog Exit [1]"}));
}

// A long product name wraps in the banner's texts: each is two lines high
// where it names the product, and none runs into the coloured end of the
// banner picture, which is white up to 305 units (407 of its 499 pixels).
TEST(TemplateWizard, BannerTextsWrapInsideTheBannersWhite) {
  const int kWhiteEnd = 305, kBannerHeight = 44;
  int texts = 0;
  for (const auto& [name, controls] : TheWizard().controls) {
    if (!controls.count("BannerBitmap")) continue;
    for (const auto& [control, row] : controls) {
      if (row[2] != "Text" || std::stoi(row[4]) >= kBannerHeight) continue;
      ++texts;
      const int x = std::stoi(row[3]), y = std::stoi(row[4]), width = std::stoi(row[5]), height = std::stoi(row[6]);
      EXPECT_LE(x + width, kWhiteEnd) << name << "/" << control;
      EXPECT_LE(y + height, kBannerHeight) << name << "/" << control;
      if (row[9].find("[ProductName]") == std::string::npos) continue;
      // A title is one line: the name belongs in the description below it.
      EXPECT_NE(control, "Header") << name;
      EXPECT_GE(height, 20) << name << "/" << control << " holds one line of a long name";
    }
  }
  EXPECT_GT(texts, 20);

  if (RunProgram({"sh", "-c", "command -v convert"}).status != 0) GTEST_SKIP() << "ImageMagick is not installed";
  // The darkest pixel left of the colour, above the gold line at the foot.
  scenario::Result darkest = RunProgram({"convert", SourceDir() + "/template/Binary/bannrbmp.bmp", "-crop", "407x56+0+0",
                               "+repage", "-format", "%[fx:minima]", "info:"});
  ASSERT_EQ(darkest.status, 0) << darkest.err;
  EXPECT_EQ(darkest.out, "1");
}

// The progress page names the folder a file goes to by its path: the
// installer hands the folder's Directory key to the text, and the key
// read as a property is the path.
TEST(TemplateWizard, ProgressTextsNameFoldersByTheirPaths) {
  std::map<std::string, std::string> templates;
  for (Row& row : Rows("ActionText", 3)) templates[row[0]] = row[2];
  for (const char* action : {"InstallFiles", "RemoveFiles", "InstallAdminPackage"}) {
    EXPECT_NE(templates[action].find("[[9]]"), std::string::npos) << action;
    EXPECT_EQ(templates[action].find("Directory: [9]"), std::string::npos) << action;
  }
  // Escape is the page's Cancel, which asks first.
  EXPECT_EQ(TheWizard().dialogs.at("ProgressDlg")[9], "Cancel");
  EXPECT_EQ(TheWizard().Events("ProgressDlg", "Cancel"), (std::vector<std::string>{"SpawnDialog CancelDlg [1]"}));
}

}  // namespace
