// Build passes over documents with a license, a launch program and custom
// dialogs, and the wizard's chain, read back with msiinfo export: the
// agreement text, the launch rows, a custom dialog's frame, controls, list
// entries and kept values, and the rewired Back and Next events.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "installer/msi_handle.h"
#include "installer/record_helpers.h"
#include "content/directory_keys.h"
#include "tests/builder_fixture.h"
#include "tests/scenario.h"
#include "ui/dialog_keys.h"

using namespace scenario;

namespace {

std::string UiDocument(const std::string& install, const std::string& supportFiles, const std::string& ui) {
  return "<KALVENSTOKE><HEADER><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE><NAME>Tool</"
         "NAME><VERSION>1.0</VERSION></HEADER><INSTALL>" +
         install + "</INSTALL><SUPPORTFILES>" + supportFiles + "</SUPPORTFILES><UI>" + ui + "</UI></KALVENSTOKE>";
}

// Runs the build pass over the document, staging inside the test's folder.
scenario::Result Build(const TempDir& dir, const std::string& document) {
  WriteFile(dir / "app.xml", document);
  std::filesystem::create_directories(dir / "staging");
  return RunKalvenstoke({"/XML", dir / "app.xml"}, {"TMPDIR=" + dir / "staging"});
}

// The rows whose first fields are those of `prefix`, sorted.
std::vector<Row> RowsStartingWith(const std::vector<Row>& rows, const Row& prefix) {
  std::vector<Row> found;
  for (const Row& row : rows)
    if (row.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), row.begin())) found.push_back(row);
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<Row> Sorted(std::vector<Row> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The agreement control's text as it is stored, line ends and all: the
// export's line for it, which runs over several lines of the export when
// the text holds line ends. The text holds no tab, as the wrapping turns
// tabs into RTF.
std::string AgreementText(const std::string& package) {
  std::string exported = RunProgram({"msiinfo", "export", package, "Control"}).out;
  const std::string start = "LicenseAgreementDlg\tAgreementText\t";
  std::size_t at = exported.find(start);
  if (at == std::string::npos) return "(no row)";
  at += start.size();
  // Type, X, Y, Width, Height, Attributes and Property come first.
  for (int field = 0; field < 7; ++field) at = exported.find('\t', at) + 1;
  return exported.substr(at, exported.find('\t', at) - at);
}

constexpr char kRtfHeader[] = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Tahoma;}}\\f0\\fs16 ";

std::string LicenseFile(const std::string& folder, const std::string& name) {
  return "<LICENSEFILE><LOCALPATH>" + folder + "</LOCALPATH><NAME>" + name + "</NAME></LICENSEFILE>";
}

TEST(LicenseTextScenario, TheLicenseFileBecomesTheAgreementText) {
  const std::string rtf = "{\\rtf1\\ansi Terms\\par\r\nof use\\par\r\n}";
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      // An RTF license is kept byte for byte, CR LF and all.
      {rtf, rtf},
      // A zero byte ends the text.
      {rtf + std::string("\0and more", 9), rtf},
      // Plain text is wrapped so that it shows; its CR LF stay.
      {"Terms {1}\r\nof use\r\n", kRtfHeader + std::string("Terms \\{1\\}\\par\r\nof use\\par\r\n}")},
      {std::string("Terms\0{\\rtf1 x}", 15), kRtfHeader + std::string("Terms}")},
      // An empty file leaves the control without text.
      {"", ""},
      // Letters of any script are Unicode escapes, so the text reaches the
      // control as written whatever code page installs it.
      {"\xD0\xA3\xD1\x81\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xB8\xD1\x8F\r\n",
       kRtfHeader + std::string("\\u1059?\\u1089?\\u1083?\\u1086?\\u1074?\\u1080?\\u1103?\\par\r\n}")},
      {"\xE8\xA6\x8F\xE7\xB4\x84", kRtfHeader + std::string("\\u-30321?\\u32004?}")},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir / "License Terms.rtf", c.bytes);
    scenario::Result run = Build(dir, UiDocument("", LicenseFile(dir.path(), "License Terms.rtf"), ""));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(AgreementText(dir / "app.msi"), c.text) << c.bytes;
  }
}

TEST(LicenseTextScenario, WithoutALicenseTheTemplatesTextStaysAndAnUnreadableOneFails) {
  TempDir dir;
  std::string templateText = AgreementText(BuildDir() + "/Base.msi");
  ASSERT_EQ(templateText.rfind("{\\rtf1", 0), 0u);
  std::filesystem::create_directories(dir / "folder.txt");
  const struct {
    std::string supportFiles;
    int status;
    std::string err;
  } cases[] = {
      {"", 0, ""},
      {"<LICENSEFILE><LOCALPATH>" + dir.path() + "</LOCALPATH></LICENSEFILE>", 0, ""},
      {LicenseFile(dir.path(), "missing.txt"), 1,
       "Kalvenstoke: " + dir / "missing.txt" + ": the license file cannot be read (No such file or directory)\n"},
      {LicenseFile(dir.path(), "folder.txt"), 1,
       "Kalvenstoke: " + dir / "folder.txt" + ": the license file cannot be read (is a folder)\n"},
  };
  for (const auto& c : cases) {
    scenario::Result run = Build(dir, UiDocument("", c.supportFiles, ""));
    EXPECT_EQ(run.status, c.status) << c.supportFiles;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(AgreementText(dir / "app.msi"), templateText) << c.supportFiles;
  }
}

// A license longer than the 65,535 bytes of one pool entry builds, and
// every reader gets it back whole: msiinfo and the package check (libmsi),
// and the cabinet pass, which opens the package again and writes it anew.
TEST(LicenseTextScenario, ALongLicenseBuildsAndEveryReaderGetsItBackWhole) {
  for (int lines : {500, 700, 2000, 10000}) {
    ProductFolder product;
    std::string license, rtf = kRtfHeader;
    for (int line = 1; line <= lines; ++line) {
      const std::string clause = "Clause " + std::to_string(line) + std::string(90, '.') + " agreed.";
      license += clause + "\r\n";
      rtf += clause + "\\par\r\n";
    }
    rtf += '}';
    WriteFile(product.dir / "license.txt", license);
    WriteFile(product.dir / "files/Tool/tool.txt", "tool");
    WriteFile(product.document(),
              UiDocument("<DIRECTORY><LOCALPATH>files</LOCALPATH><NAME>Tool</NAME><FILE><NAME>tool.txt</NAME>"
                         "<COMPONENT>Main</COMPONENT></FILE></DIRECTORY><COMPONENT><NAME>Main</NAME><DIRECTORY>"
                         "FILES_TOOL</DIRECTORY><GUID>" +
                             TestGuid("long license") +
                             "</GUID></COMPONENT><FEATURE><NAME>Complete</NAME><LEVEL>1</LEVEL></FEATURE>"
                             "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT>"
                             "</FEATURECOMPONENT>",
                         LicenseFile(product.dir.path(), "license.txt"), ""));
    scenario::Result run = product.Pack();
    ASSERT_EQ(run.status, 0) << lines << ": " << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(AgreementText(product.package()), rtf) << lines;
    EXPECT_EQ(FindRow(ExportTable(product.package(), "File"), "_0000001.___")[2], "tool.txt|tool.txt") << lines;
    scenario::Result check = RunProgram({BuildDir() + "/kalvenstoke-pack", "--check-package", product.package()});
    EXPECT_EQ(check.status, 0) << check.err;
  }
}

TEST(LicenseTextScenario, APlainLicenseThatIsNotUtf8IsRefused) {
  TempDir dir;
  WriteFile(dir / "license.txt", "Conditions g\xE9n\xE9rales");
  scenario::Result run = Build(dir, UiDocument("", LicenseFile(dir.path(), "license.txt"), ""));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Kalvenstoke: " + dir / "license.txt" +
                         ": the license file cannot be shown: it is not UTF-8 text (byte 0xE9 at offset 12); save it "
                         "as UTF-8 or as RTF\n");
  EXPECT_FALSE(Exists(dir / "app.msi"));
}

TEST(LicenseTextScenario, TheAgreementControlIsFoundWithoutRegardToCase) {
  TempDir license;
  WriteFile(license / "license.rtf", "{\\rtf1 Terms}");
  BuilderFixture fixture(UiDocument("", LicenseFile(license.path(), "license.rtf"), ""));
  ASSERT_TRUE(fixture.opened);
  // Only the differently written row is there.
  FindByKey(fixture.builder.database(), "select * from `Control` where `Dialog_` = ? and `Control` = ?",
            {"LicenseAgreementDlg", "AgreementText"},
            [](MSIHANDLE view, MSIHANDLE record) { MsiViewModify(view, MSIMODIFY_DELETE, record); });
  fixture.InsertRows("Control", {{"licenseagreementdlg", "agreementtext", "ScrollableText", "20", "52", "334", "146",
                                  "7", "", "template text", "", ""}});
  fixture.builder.SetLicenseText("/KALVENSTOKE/SUPPORTFILES/LICENSEFILE");
  EXPECT_EQ(FindRow(RowsStartingWith(fixture.Table("Control"), {"licenseagreementdlg"}), "licenseagreementdlg"),
            (Row{"licenseagreementdlg", "agreementtext", "ScrollableText", "20", "52", "334", "146", "7", "",
                 "{\\rtf1 Terms}", "", ""}));
}

// The Binary table as exported, read in the test's folder: its streams are
// written there as files.
std::vector<Row> BinaryRows(const TempDir& dir) {
  std::filesystem::create_directories(dir / "export");
  scenario::Result exported = RunProgramIn(dir / "export", {"msiinfo", "export", dir / "app.msi", "Binary"});
  std::vector<Row> rows;
  std::istringstream lines(exported.out);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number > 3) rows.push_back({line.substr(0, line.find('\t')), line.substr(line.find('\t') + 1)});
  }
  return rows;
}

std::string LaunchExe(const std::string& folder, const std::string& name, const std::string& parameters) {
  return "<LAUNCHEXE><LOCALPATH>" + folder + "</LOCALPATH><NAME>" + name + "</NAME><PARAMETERS>" + parameters +
         "</PARAMETERS></LAUNCHEXE>";
}

TEST(LaunchActionScenario, TheProgramItsActionAndTheFinishEvent) {
  TempDir dir;
  WriteFile(dir / "src/Tool/readme.txt", "read me");
  WriteFile(dir / "build/My Tool.exe", std::string("MZ\0\x01program", 11));
  const std::string tree = "<DIRECTORY><LOCALPATH>" + dir / "src" +
                           "</LOCALPATH><NAME>Tool</NAME><FILE><NAME>readme.txt</NAME><COMPONENT>Main</COMPONENT>"
                           "</FILE></DIRECTORY>";
  const struct {
    std::string parameters;
    std::string target;
  } cases[] = {
      {"/open [#readme.txt]", "/open [#_0000001.___]"},
      {"/open [#missing.txt]", "/open "},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir / "staging");
    scenario::Result run = Build(dir, UiDocument(tree, LaunchExe(dir / "build", "My Tool.exe", c.parameters), ""));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(FindRow(ExportTable(dir / "app.msi", "CustomAction"), "MyTool.exe"),
              (Row{"MyTool.exe", "194", "MyTool.exe", c.target}))
        << c.parameters;
  }
  EXPECT_EQ(FindRow(BinaryRows(dir), "MyTool.exe"), (Row{"MyTool.exe", "Binary.MyTool.exe"}));
  EXPECT_EQ(RunProgram({"msiinfo", "extract", dir / "app.msi", "Binary.MyTool.exe"}).out,
            ReadFile(dir / "build/My Tool.exe"));
  // The launch runs first, and only when the session installed the product
  // (the same page ends a removal); the template's events that end the
  // wizard stay.
  std::vector<Row> finish =
      RowsStartingWith(ExportTable(BuildDir() + "/Base.msi", "ControlEvent"), {"ExitDialog", "Finish"});
  ASSERT_FALSE(finish.empty());
  finish.push_back({"ExitDialog", "Finish", "DoAction", "MyTool.exe", "NOT Installed", "1"});
  EXPECT_EQ(RowsStartingWith(ExportTable(dir / "app.msi", "ControlEvent"), {"ExitDialog", "Finish"}), Sorted(finish));
}

TEST(LaunchActionScenario, WithoutAProgramNoRowsAndAnUnreadableOneFails) {
  TempDir dir;
  const struct {
    std::string supportFiles;
    int status;
    std::string err;
  } cases[] = {
      {"", 0, ""},
      {"<LAUNCHEXE><PARAMETERS>/quiet</PARAMETERS></LAUNCHEXE>", 0, ""},
      {"<LAUNCHEXE><NAME>  </NAME></LAUNCHEXE>", 0, ""},
      {LaunchExe(dir.path(), "missing.exe", ""), 1,
       "Kalvenstoke: " + dir / "missing.exe" + ": the launch program cannot be read (No such file or directory)\n"},
  };
  std::vector<Row> noLaunch;
  for (const auto& c : cases) {
    scenario::Result run = Build(dir, UiDocument("", c.supportFiles, ""));
    EXPECT_EQ(run.status, c.status) << c.supportFiles;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(ExportTable(dir / "app.msi", "CustomAction"), ExportTable(BuildDir() + "/Base.msi", "CustomAction"))
        << c.supportFiles;
    EXPECT_TRUE(
        RowsStartingWith(ExportTable(dir / "app.msi", "ControlEvent"), {"ExitDialog", "Finish", "DoAction"}).empty())
        << c.supportFiles;
    std::vector<Row> binaries = BinaryRows(dir);
    if (noLaunch.empty()) noLaunch = binaries;
    EXPECT_EQ(binaries, noLaunch) << c.supportFiles;
  }
}

std::string Dialog(const std::string& name, const std::string& controls, const std::string& component = "Values") {
  return "<DIALOG><NAME>" + name +
         "</NAME><HEADER>Your details</HEADER><DESCRIPTION>Who you are</DESCRIPTION><HCENTERING>50</HCENTERING>"
         "<VCENTERING>40</VCENTERING><WIDTH>370px</WIDTH><HEIGHT>270</HEIGHT><COMPONENT>" +
         component + "</COMPONENT>" + controls + "</DIALOG>";
}

std::string Control(const std::string& name, const std::string& type, const std::string& text,
                    const std::string& more = "") {
  return "<CONTROL><NAME>" + name + "</NAME><TYPE>" + type + "</TYPE><TEXT>" + text + "</TEXT>" + more + "</CONTROL>";
}

std::string ListItems(const std::vector<std::pair<std::string, std::string>>& items) {
  std::string xml;
  for (const auto& [value, display] : items)
    xml += "<LISTITEM><VALUE>" + value + "</VALUE><DISPLAY>" + display + "</DISPLAY></LISTITEM>";
  return xml;
}

TEST(CustomDialogScenario, ADialogGetsItsRowTheEightFrameControlsAndThreeEvents) {
  TempDir dir;
  scenario::Result run = Build(dir, UiDocument("", "", Dialog("Customer Details", "")));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FindRow(ExportTable(dir / "app.msi", "Dialog"), "CustomerDetails"),
            (Row{"CustomerDetails", "50", "40", "370", "270", "3", "[ProductName] [Setup]", "Next", "Next", "Cancel"}));
  EXPECT_EQ(
      RowsStartingWith(ExportTable(dir / "app.msi", "Control"), {"CustomerDetails"}),
      Sorted({
          {"CustomerDetails", "Header", "Text", "15", "6", "200", "15", "196611", "", "[DlgTitleFont]Your details", "",
           ""},
          {"CustomerDetails", "Description", "Text", "25", "23", "280", "15", "196611", "", "Who you are", "", ""},
          {"CustomerDetails", "BannerBitmap", "Bitmap", "0", "0", "374", "44", "1", "", "[BannerBitmap]", "", ""},
          // Without input controls the tab order goes round the buttons.
          {"CustomerDetails", "Cancel", "PushButton", "304", "243", "56", "17", "3", "", "[ButtonText_Cancel]", "Back",
           ""},
          {"CustomerDetails", "Back", "PushButton", "180", "243", "56", "17", "3", "", "[ButtonText_Back]", "Next", ""},
          {"CustomerDetails", "Next", "PushButton", "236", "243", "56", "17", "3", "", "[ButtonText_Next]", "Cancel",
           ""},
          {"CustomerDetails", "BottomLine", "Line", "0", "234", "374", "0", "1", "", "", "", ""},
          {"CustomerDetails", "BannerLine", "Line", "0", "44", "374", "0", "1", "", "", "", ""},
      }));
  // Not in the chain (no DIALOGSEQUENCE lists a page before it): it stands alone.
  EXPECT_EQ(RowsStartingWith(ExportTable(dir / "app.msi", "ControlEvent"), {"CustomerDetails"}),
            Sorted({
                {"CustomerDetails", "Cancel", "SpawnDialog", "CancelDlg", "1", "1"},
                {"CustomerDetails", "Back", "NewDialog", "WelcomeDlg", "1", "1"},
                {"CustomerDetails", "Next", "NewDialog", "VerifyReadyDlg", "1", "1"},
            }));

  // A description that needs two lines takes the banner's height under the title.
  TempDir longer;
  std::string dialog = Dialog("Customer Details", "");
  const std::string description =
      "Tell the product who you are, how you like its pages laid out and where it keeps its notes.";
  dialog.replace(dialog.find("Who you are"), std::string("Who you are").size(), description);
  run = Build(longer, UiDocument("", "", dialog));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(RowsStartingWith(ExportTable(longer / "app.msi", "Control"), {"CustomerDetails", "Description"}),
            (std::vector<Row>{{"CustomerDetails", "Description", "Text", "25", "20", "280", "24", "196611", "",
                               description, "", ""}}));
}

TEST(CustomDialogScenario, InputControlsStackTheirListsAndKeepTheirValues) {
  TempDir dir;
  const std::string install =
      "<COMPONENT><NAME>Values</NAME><DIRECTORY>ProgramFilesFolder</DIRECTORY>"
      "<GUID>{9B0C2A51-7D3E-4F60-8A1B-2C3D4E5F6071}</GUID></COMPONENT>"
      "<FEATURE><NAME>Other</NAME><LEVEL>1</LEVEL></FEATURE><FEATURE><NAME>Tool</NAME><LEVEL>1</LEVEL></FEATURE>";
  const std::string first = Dialog(
      "Details",
      Control("Label1", "Text", "Your name:") + Control("UserName", "Edit", "Jane") +
          Control("Subscribe", "CheckBox", "Send news", "<INITIALSTATE>Checked</INITIALSTATE>") +
          Control("Plain Box", "checkbox", "Unticked") + Control("", "BlankLine", "") +
          Control("Choices", "Listbox", "") +
          Control("Colour", "ComboBox", "2", ListItems({{"1", "One"}, {"2", "Two"}, {"3", "Three"}})) +
          Control("Paper Size", "RadioButtonGroup", "A4", ListItems({{"A4", "A4"}, {"A5", "A5"}, {"L", "Letter"}})) +
          Control("Last", "edit", ""));
  const std::string second = Dialog("More", Control("Note", "Edit", "n"));
  scenario::Result run = Build(dir, UiDocument(install, "", first + second));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string package = dir / "app.msi";

  auto controls = ExportTable(package, "Control");
  std::vector<Row> own;
  for (const Row& row : RowsStartingWith(controls, {"Details"}))
    if (std::stoi(row[4]) >= 54 && std::stoi(row[4]) < 234) own.push_back(row);
  EXPECT_EQ(
      own,
      Sorted({
          // A gap of 4 between controls; a blank line takes a line and its gap.
          {"Details", "Label1", "Text", "25", "54", "324", "11", "3", "", "Your name:", "", ""},
          {"Details", "UserName", "Edit", "25", "69", "324", "15", "3", "KALVENSTOKEUSERNAME", "Jane", "Subscribe", ""},
          {"Details", "Subscribe", "CheckBox", "25", "88", "324", "11", "3", "KALVENSTOKESUBSCRIBE", "Send news",
           "PlainBox", ""},
          {"Details", "PlainBox", "checkbox", "25", "103", "324", "11", "3", "KALVENSTOKEPLAINBOX", "Unticked",
           "Colour", ""},
          // The combo box lists its entries in their order (Sorted, 65536);
          // its row holds the open list, the next control follows the box.
          {"Details", "Colour", "ComboBox", "25", "133", "324", "47", "65539", "KALVENSTOKECOLOUR", "2", "PaperSize",
           ""},
          {"Details", "PaperSize", "RadioButtonGroup", "25", "152", "324", "39", "3", "KALVENSTOKEPAPERSIZE", "A4",
           "Last", ""},
          {"Details", "Last", "edit", "25", "195", "324", "15", "3", "KALVENSTOKELAST", "", "Back", ""},
      }));
  // Tab goes from Next to Cancel, down the input controls (not the static
  // text) and through Back to Next again.
  auto next = [&](const std::string& control) {
    std::vector<Row> rows = RowsStartingWith(controls, {"Details", control});
    return rows.size() == 1 ? rows[0][10] : "(no row)";
  };
  EXPECT_EQ(next("Next"), "Cancel");
  EXPECT_EQ(next("Cancel"), "UserName");
  EXPECT_EQ(next("Back"), "Next");
  // Each dialog's controls start at the top again.
  EXPECT_EQ(FindRow(RowsStartingWith(controls, {"More", "Note"}), "More"),
            (Row{"More", "Note", "Edit", "25", "54", "324", "15", "3", "KALVENSTOKENOTE", "n", "Back", ""}));

  EXPECT_EQ(Sorted(ExportTable(package, "ComboBox")), Sorted({{"KALVENSTOKECOLOUR", "1", "1", "One"},
                                                              {"KALVENSTOKECOLOUR", "2", "2", "Two"},
                                                              {"KALVENSTOKECOLOUR", "3", "3", "Three"}}));
  EXPECT_EQ(RowsStartingWith(ExportTable(package, "RadioButton"), {"KALVENSTOKEPAPERSIZE"}),
            Sorted({{"KALVENSTOKEPAPERSIZE", "1", "A4", "0", "0", "324", "11", "A4", ""},
                    {"KALVENSTOKEPAPERSIZE", "2", "A5", "0", "14", "324", "11", "A5", ""},
                    {"KALVENSTOKEPAPERSIZE", "3", "L", "0", "28", "324", "11", "Letter", ""}}));

  // Initial values: an unticked box and an empty edit field have none.
  auto properties = ExportTable(package, "Property");
  std::vector<Row> values;
  for (const Row& row : properties)
    if (row[0].rfind("KALVENSTOKE", 0) == 0) values.push_back(row);
  EXPECT_EQ(Sorted(values), Sorted({{"KALVENSTOKEUSERNAME", "Jane"},
                                    {"KALVENSTOKESUBSCRIBE", "Send news"},
                                    {"KALVENSTOKECOLOUR", "2"},
                                    {"KALVENSTOKEPAPERSIZE", "A4"},
                                    {"KALVENSTOKENOTE", "n"}}));
  EXPECT_EQ(FindRow(properties, "SecureCustomProperties"),
            (Row{"SecureCustomProperties",
                 "KALVENSTOKEUSERNAME;KALVENSTOKESUBSCRIBE;KALVENSTOKEPLAINBOX;"
                 "KALVENSTOKECOLOUR;KALVENSTOKEPAPERSIZE;KALVENSTOKELAST;KALVENSTOKENOTE"}));

  const std::string key = "SOFTWARE\\[Manufacturer]\\[ProductName]";
  EXPECT_EQ(Sorted(ExportTable(package, "Registry")),
            Sorted({{"UserName", "1", key, "UserName", "[KALVENSTOKEUSERNAME]", "Values"},
                    {"Subscribe", "1", key, "Subscribe", "[KALVENSTOKESUBSCRIBE]", "Values"},
                    {"PlainBox", "1", key, "PlainBox", "[KALVENSTOKEPLAINBOX]", "Values"},
                    {"Colour", "1", key, "Colour", "[KALVENSTOKECOLOUR]", "Values"},
                    {"PaperSize", "1", key, "PaperSize", "[KALVENSTOKEPAPERSIZE]", "Values"},
                    {"Last", "1", key, "Last", "[KALVENSTOKELAST]", "Values"},
                    {"Note", "1", key, "Note", "[KALVENSTOKENOTE]", "Values"}}));
  // The component keeps the values with its first one, in the product's feature.
  EXPECT_EQ(FindRow(ExportTable(package, "Component"), "Values"),
            (Row{"Values", "{9B0C2A51-7D3E-4F60-8A1B-2C3D4E5F6071}", "ProgramFilesFolder", "4", "", "UserName"}));
  EXPECT_EQ(ExportTable(package, "FeatureComponents"), (std::vector<Row>{{"Tool", "Values"}}));
}

// A custom dialog named like a template page adds its controls to that page
// but leaves the page's tab order as it was.
TEST(CustomDialogScenario, ATemplatePageKeepsItsTabOrder) {
  TempDir dir;
  scenario::Result run = Build(dir, UiDocument("", "", Dialog("Browse Dlg", Control("UserName", "Edit", "Jane"))));
  ASSERT_EQ(run.status, 0) << run.err;
  auto tabOrder = [](const std::string& package) {
    std::vector<Row> links;
    for (const Row& row : RowsStartingWith(ExportTable(package, "Control"), {"BrowseDlg"}))
      links.push_back({row[1], row[10]});
    return links;
  };
  std::vector<Row> expected = tabOrder(BuildDir() + "/Base.msi");
  expected.push_back({"UserName", ""});
  EXPECT_EQ(tabOrder(dir / "app.msi"), Sorted(expected));
}

TEST(CustomDialogScenario, TheValuesComponentJoinsTheProductsFeatureElseTheFirstTopLevelOne) {
  const struct {
    std::string features;
    std::string feature;
  } cases[] = {
      {"<FEATURE><NAME>Extras</NAME><LEVEL>1</LEVEL></FEATURE><FEATURE><NAME>tool</NAME><LEVEL>1</LEVEL></FEATURE>",
       "tool"},
      {"<FEATURE><NAME>Main Program</NAME><LEVEL>1</LEVEL><FEATURE><NAME>Tool Help</NAME><LEVEL>1</LEVEL></FEATURE>"
       "</FEATURE><FEATURE><NAME>Extras</NAME><LEVEL>1</LEVEL></FEATURE>",
       "MainProgram"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    scenario::Result run =
        Build(dir, UiDocument(c.features, "", Dialog("Details", Control("UserName", "Edit", "Jane"))));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ExportTable(dir / "app.msi", "FeatureComponents"), (std::vector<Row>{{c.feature, "Values"}}))
        << c.features;
  }
}

// Events of the wizard's pages: the template's, and those the chain sets.
std::vector<Row> NewDialogEvents(const std::vector<Row>& events, const std::string& dialog) {
  std::vector<Row> found;
  for (const Row& row : RowsStartingWith(events, {dialog}))
    if (row[2] == "NewDialog" && (row[1] == "Back" || row[1] == "Next")) found.push_back(row);
  return found;
}

// The frame's controls, which every page of a custom dialog has.
bool IsFrameControl(const std::string& control) {
  for (const char* frame : {"Header", "Description", "BannerBitmap", "Cancel", "Back", "Next", "BottomLine",
                            "BannerLine"})
    if (control == frame) return true;
  return false;
}

// A label of 120 characters that names its control.
std::string LongLabel(int n) {
  std::string label = "Option " + std::to_string(n) + ": keep a copy of every note in the folder of your documents";
  while (label.size() < 120) label += " and more";
  return label.substr(0, 120);
}

TEST(CustomDialogScenario, ControlsThatDoNotFitCarryOnToASecondPageAndStayAboveTheButtons) {
  TempDir dir;
  std::string controls;
  for (int n = 1; n <= 12; ++n) {
    const std::string name = "Control" + std::to_string(n);
    switch (n % 4) {
      case 1: controls += Control(name, "Text", LongLabel(n)); break;
      case 2: controls += Control(name, "CheckBox", LongLabel(n)); break;
      case 3:
        controls += Control(name, "RadioButtonGroup", "a", ListItems({{"a", LongLabel(n)}, {"b", "Short"}}));
        break;
      default:
        controls += Control(name, "ComboBox", "a", ListItems({{"a", LongLabel(n)}, {"b", "Two"}, {"c", "Three"}}));
    }
  }
  scenario::Result run = Build(dir, UiDocument("", "", Dialog("Long Page", controls)));
  ASSERT_EQ(run.status, 0) << run.err;
  // One warning line names the dialog and its further page.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.rfind("Kalvenstoke: warning: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("\"Long Page\""), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("LongPage_2"), std::string::npos) << run.err;
  const std::string package = dir / "app.msi";

  // The further pages are the first's twins: same place, size and title.
  auto dialogs = ExportTable(package, "Dialog");
  std::vector<std::string> pageKeys{"LongPage"};
  while (!FindRow(dialogs, "LongPage_" + std::to_string(pageKeys.size() + 1)).empty())
    pageKeys.push_back("LongPage_" + std::to_string(pageKeys.size() + 1));
  ASSERT_GE(pageKeys.size(), 2u);
  Row first = FindRow(dialogs, "LongPage");
  for (const std::string& key : pageKeys) {
    Row page = FindRow(dialogs, key);
    ASSERT_EQ(page.size(), first.size());
    EXPECT_EQ(Row(page.begin() + 1, page.end()), Row(first.begin() + 1, first.end())) << key;
  }

  // Every control is on one of the pages, and on its page it overlaps no
  // other and lies below the banner, above the bottom line, inside the
  // dialog's width. A combo box takes its closed box; its list opens
  // downward within the page.
  struct Box {
    std::string control;
    int x, y, width, height;
  };
  std::map<std::string, std::vector<Box>> pages;
  std::map<std::string, Row> byName;
  for (const Row& row : ExportTable(package, "Control")) {
    if (std::find(pageKeys.begin(), pageKeys.end(), row[0]) == pageKeys.end() || IsFrameControl(row[1])) continue;
    Box box{row[1], std::stoi(row[3]), std::stoi(row[4]), std::stoi(row[5]), std::stoi(row[6])};
    EXPECT_GT(box.y, 44) << box.control;
    EXPECT_LE(box.y + box.height, 234) << box.control;
    EXPECT_GE(box.x, 0) << box.control;
    EXPECT_LE(box.x + box.width, 374) << box.control;
    if (row[2] == "ComboBox") box.height = 15;
    pages[row[0]].push_back(box);
    EXPECT_TRUE(byName.emplace(row[1], row).second) << row[1] << " twice";
  }
  EXPECT_EQ(byName.size(), 12u);
  EXPECT_EQ(pages.size(), pageKeys.size());
  for (const auto& [page, boxes] : pages)
    for (std::size_t i = 0; i < boxes.size(); ++i)
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        const Box& a = boxes[i];
        const Box& b = boxes[j];
        bool apart = a.y + a.height <= b.y || b.y + b.height <= a.y || a.x + a.width <= b.x || b.x + b.width <= a.x;
        EXPECT_TRUE(apart) << page << ": " << a.control << " and " << b.control;
      }
  // Document order goes on from page to page.
  for (int n = 2; n <= 12; ++n) {
    auto pageOf = [&](int m) {
      const std::string& key = byName["Control" + std::to_string(m)][0];
      return std::find(pageKeys.begin(), pageKeys.end(), key) - pageKeys.begin();
    };
    EXPECT_LE(pageOf(n - 1), pageOf(n)) << n;
  }
  // A radio button's long text takes the lines it needs inside its group.
  for (const Row& row : ExportTable(package, "RadioButton")) {
    if (row[0].rfind("KALVENSTOKECONTROL", 0) != 0) continue;  // the template's
    const Row& group = byName["Control" + row[0].substr(std::string("KALVENSTOKECONTROL").size())];
    ASSERT_FALSE(group.empty()) << row[0];
    EXPECT_LE(std::stoi(row[4]) + std::stoi(row[6]), std::stoi(group[6])) << row[0] << " " << row[1];
    if (row[7].size() == 120) {
      EXPECT_GE(std::stoi(row[6]), 22) << row[0];
    }
  }

  // Each further page has the frame and the title of the first, and Back
  // and Next lead from page to page.
  auto frameOf = [&](const std::string& page) {
    std::vector<Row> frame;
    for (const Row& row : RowsStartingWith(ExportTable(package, "Control"), {page}))
      if (IsFrameControl(row[1])) frame.push_back(Row(row.begin() + 1, row.begin() + 10));
    return frame;
  };
  auto events = ExportTable(package, "ControlEvent");
  for (std::size_t n = 0; n < pageKeys.size(); ++n) {
    const std::string& key = pageKeys[n];
    EXPECT_EQ(frameOf(key), frameOf("LongPage")) << key;
    const std::string back = n == 0 ? "WelcomeDlg" : pageKeys[n - 1];
    const std::string next = n + 1 == pageKeys.size() ? "VerifyReadyDlg" : pageKeys[n + 1];
    EXPECT_EQ(NewDialogEvents(events, key),
              Sorted({{key, "Back", "NewDialog", back, "1", "1"}, {key, "Next", "NewDialog", next, "1", "1"}}));
  }
}

// Dialog and control names in Cyrillic and Japanese (one package: the
// Japanese code page holds both) get keys the installer takes, their
// controls start with their values, and the chain runs both ways.
TEST(CustomDialogScenario, NamesInOtherScriptsGetWorkingKeysAndKeepTheChain) {
  TempDir dir;
  const std::string install =
      "<COMPONENT><NAME>Values</NAME><DIRECTORY>ProgramFilesFolder</DIRECTORY>"
      "<GUID>{9B0C2A51-7D3E-4F60-8A1B-2C3D4E5F6071}</GUID></COMPONENT>"
      "<FEATURE><NAME>Tool</NAME><LEVEL>1</LEVEL></FEATURE>";
  const std::string ui =
      Dialog("Данные пользователя",
             Control("Подпись", "Text", "Ваше имя:") + Control("Имя", "Edit", "Иван") +
                 Control("Размер бумаги", "RadioButtonGroup", "A4", ListItems({{"A4", "А4"}, {"L", "Письмо"}}))) +
      Dialog("お客様情報", Control("会社名", "Edit", "東京商事") +
                               Control("色", "ComboBox", "赤", ListItems({{"赤", "赤い"}, {"青", "青い"}}))) +
      "<DIALOGSEQUENCE><NAME>WelcomeDlg</NAME><NAME>SetupTypeDlg</NAME></DIALOGSEQUENCE>";
  scenario::Result run = Build(dir, UiDocument(install, "", ui));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string package = dir / "app.msi";
  const std::string russian = DialogKey("Данные пользователя");
  const std::string japanese = DialogKey("お客様情報");
  auto dialogs = ExportTable(package, "Dialog");
  for (const std::string& key : {russian, japanese}) {
    EXPECT_TRUE(IsIdentifier(key)) << key;
    EXPECT_FALSE(FindRow(dialogs, key).empty()) << key;
  }

  // Each input control names one property, which its Property row starts
  // with its value, its list rows fill and its Registry value keeps.
  auto properties = ExportTable(package, "Property");
  auto registry = ExportTable(package, "Registry");
  const struct {
    std::string dialog;
    std::string name;
    std::string value;
    std::string listTable;
  } inputs[] = {
      {russian, "Имя", "Иван", ""},
      {russian, "Размербумаги", "A4", "RadioButton"},
      {japanese, "会社名", "東京商事", ""},
      {japanese, "色", "赤", "ComboBox"},
  };
  auto controls = ExportTable(package, "Control");
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.name);
    const std::string property = ControlProperty(input.name);
    EXPECT_TRUE(IsIdentifier(property)) << property;
    Row control = FindRow(RowsStartingWith(controls, {input.dialog, ControlKey(input.name)}), input.dialog);
    ASSERT_FALSE(control.empty());
    EXPECT_TRUE(IsIdentifier(control[1])) << control[1];
    EXPECT_EQ(control[8], property);
    EXPECT_EQ(FindRow(properties, property), (Row{property, input.value}));
    bool kept = false;
    for (const Row& row : registry) kept |= row[3] == input.name && row[4] == "[" + property + "]";
    EXPECT_TRUE(kept);
    if (!input.listTable.empty()) {
      EXPECT_EQ(RowsStartingWith(ExportTable(package, input.listTable), {property}).size(), 2u);
    }
  }
  // The static text keeps nothing but is keyed alike.
  EXPECT_FALSE(FindRow(RowsStartingWith(controls, {russian, ControlKey("Подпись")}), russian).empty());

  // Welcome, the Russian page, the Japanese page, the setup type: Next and
  // Back walk the same chain.
  auto events = ExportTable(package, "ControlEvent");
  auto target = [&](const std::string& dialog, const std::string& button) {
    for (const Row& row : NewDialogEvents(events, dialog))
      if (row[1] == button) return row[3];
    return std::string("(none)");
  };
  EXPECT_EQ(target("WelcomeDlg", "Next"), russian);
  EXPECT_EQ(target(russian, "Back"), "WelcomeDlg");
  EXPECT_EQ(target(russian, "Next"), japanese);
  EXPECT_EQ(target(japanese, "Back"), russian);
  EXPECT_EQ(target(japanese, "Next"), "SetupTypeDlg");
  EXPECT_EQ(target("SetupTypeDlg", "Back"), japanese);

  // The package check finds no key that the installer would not take.
  scenario::Result check = RunProgram({BuildDir() + "/kalvenstoke-pack", "--check-package", package});
  EXPECT_EQ(check.err.find("identifier"), std::string::npos) << check.err;
}

TEST(DialogSequenceScenario, RewiredEventsKeepTheirConditionsAndOrderings) {
  BuilderFixture fixture(UiDocument("", "", ""));
  ASSERT_TRUE(fixture.opened);
  const std::string longCondition = "Choice = \"" + std::string(600, 'x') + "\"";
  fixture.InsertRows("ControlEvent", {{"PageOne", "Next", "NewDialog", "Old", longCondition, "7"},
                                      {"PageOne", "Next", "SetTargetPath", "INSTALLDIR", "1", "1"},
                                      {"PageOne", "Back", "NewDialog", "Start", "1", "1"}});
  fixture.builder.SetControlEvent("Page One", "Next", "NewDialog", "Customer Details");
  fixture.builder.SetControlEvent("Page Two", "Back", "NewDialog", "Page One");
  EXPECT_EQ(RowsStartingWith(fixture.Table("ControlEvent"), {"PageOne"}),
            Sorted({{"PageOne", "Next", "NewDialog", "CustomerDetails", longCondition, "7"},
                    {"PageOne", "Next", "SetTargetPath", "INSTALLDIR", "1", "1"},
                    {"PageOne", "Back", "NewDialog", "Start", "1", "1"}}));
  EXPECT_EQ(RowsStartingWith(fixture.Table("ControlEvent"), {"PageTwo"}),
            (std::vector<Row>{{"PageTwo", "Back", "NewDialog", "PageOne", "1", "1"}}));
}

TEST(DialogSequenceScenario, TheSampleChainsItsPagesAndLeavesTheRestAsTheTemplateHasThem) {
  TempDir dir;
  std::string document = dir / "app.xml";
  std::filesystem::copy_file(SourceDir() + "/examples/sample/app.xml", document);
  std::filesystem::create_directories(dir / "staging");
  // Its LOCALPATH is relative: the sample is built from the repository root.
  scenario::Result run =
      RunProgramIn(SourceDir(), {BuildDir() + "/kalvenstoke", "/XML", document}, {"TMPDIR=" + dir / "staging"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  auto events = ExportTable(dir / "app.msi", "ControlEvent");
  auto templateEvents = ExportTable(BuildDir() + "/Base.msi", "ControlEvent");
  // A page's NewDialog events as the template has them (none for the custom
  // page), with the given buttons pointed at new targets: their conditions
  // and orderings stay, a button without such an event gets one.
  auto rewired = [&](const std::string& dialog, const std::map<std::string, std::string>& targets) {
    std::vector<Row> rows = NewDialogEvents(templateEvents, dialog);
    for (const auto& [control, target] : targets) {
      // A name for the lambda: clang 14 lets no lambda capture a structured
      // binding.
      const std::string& button = control;
      auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r[1] == button; });
      if (row == rows.end())
        rows.push_back({dialog, control, "NewDialog", target, "1", "1"});
      else
        (*row)[3] = target;
    }
    return Sorted(rows);
  };
  const struct {
    const char* dialog;
    std::vector<Row> events;
  } pages[] = {
      // The first page keeps its Back.
      {"WelcomeDlg", rewired("WelcomeDlg", {{"Next", "LicenseAgreementDlg"}})},
      {"LicenseAgreementDlg", rewired("LicenseAgreementDlg", {{"Back", "WelcomeDlg"}, {"Next", "BrowseDlg"}})},
      {"BrowseDlg", rewired("BrowseDlg", {{"Back", "LicenseAgreementDlg"}, {"Next", "UserDetails"}})},
      {"UserDetails", rewired("UserDetails", {{"Back", "BrowseDlg"}, {"Next", "SetupTypeDlg"}})},
      {"SetupTypeDlg", rewired("SetupTypeDlg", {{"Back", "UserDetails"}, {"Next", "VerifyReadyDlg"}})},
      // Never changed.
      {"VerifyReadyDlg", NewDialogEvents(templateEvents, "VerifyReadyDlg")},
  };
  for (const auto& page : pages) EXPECT_EQ(NewDialogEvents(events, page.dialog), page.events) << page.dialog;
  EXPECT_EQ(NewDialogEvents(events, "UserDetails").size(), 2u);
  // Every other event is the template's (or the frame's and the launch's).
  for (const Row& row : templateEvents) {
    if (row[2] == "NewDialog") continue;
    EXPECT_NE(std::find(events.begin(), events.end(), row), events.end()) << row[0] << " " << row[1];
  }
}

TEST(DialogSequenceScenario, WithoutPagesEveryEventIsTheTemplates) {
  TempDir dir;
  scenario::Result run = Build(dir, UiDocument("", "",
                                               "<DIALOGSEQUENCE><NAME> WelcomeDlg</NAME><NAME>welcomedlg</NAME>"
                                               "<NAME>BrowseDlg</NAME></DIALOGSEQUENCE>"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Sorted(ExportTable(dir / "app.msi", "ControlEvent")),
            Sorted(ExportTable(BuildDir() + "/Base.msi", "ControlEvent")));
}

}  // namespace
