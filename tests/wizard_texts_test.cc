// The wizard's texts in the product's language: the translation files
// shipped beside the programs checked against the template they translate,
// and build passes of German, Japanese and English products read back with
// msiinfo export, with the document's own UI/TEXT over a translation and
// the texts a package cannot take refused.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "builder/translations.h"
#include "installer/code_pages.h"
#include "tests/scenario.h"

namespace {

using scenario::BuildDir;
using scenario::ExportTable;
using scenario::FindRow;
using scenario::ReadFile;
using scenario::Row;
using scenario::TempDir;

// Every text of the template by the name the translation files give it.
std::map<std::string, std::string> TemplateTexts() {
  // Keys take the shape the translation files use, so a parsed name can be looked up directly.
  // Columns are fixed positions in the exported rows.
  const std::string base = BuildDir() + "/Base.msi";
  std::map<std::string, std::string> texts;
  // Column 9 holds a control's text, keyed as dialog and control, such as WelcomeDlg/Title.
  // Controls with an empty text, or rows too short to have one, get no entry, so a translation
  // that names one fails the lookup.
  for (const Row& row : ExportTable(base, "Control"))
    if (row.size() > 9 && !row[9].empty()) texts[row[0] + "/" + row[1]] = row[9];
  // The Title/ prefix comes first here, so a dialog's caption, Title/WelcomeDlg, stays apart from
  // its control named Title, WelcomeDlg/Title.
  for (const Row& row : ExportTable(base, "Dialog")) texts["Title/" + row[0]] = row[6];
  for (const Row& row : ExportTable(base, "RadioButton")) texts["RadioButton/" + row[0] + "/" + row[1]] = row[7];
  for (const char* table : {"UIText", "Error", "ActionText"})
    for (const Row& row : ExportTable(base, table)) texts[std::string(table) + "/" + row[0]] = row[1];
  // From the Property table just the setup word and the button captions are wizard texts; a
  // translation naming another property is reported as unknown.
  for (const Row& row : ExportTable(base, "Property"))
    if (row[0] == "Setup" || row[0].starts_with("ButtonText_")) texts["Property/" + row[0]] = row[1];
  return texts;
}

// What a translation must keep of the English text: its property and
// argument references, its optional parts and whether it has an
// accelerator key.
std::string Fields(const std::string& text) {
  // In any order: a language puts the arguments where its sentence wants.
  std::multiset<std::string> references;
  // Matches a whole bracketed reference such as [ProductName], or a single brace. Braces are
  // collected one by one, so the text between them may be translated freely.
  static const std::regex reference(R"(\[[^\]]*\]|\{|\})");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), reference); it != std::sregex_iterator(); ++it)
    references.insert(it->str());
  // The multiset iterates in sorted order, so "[2] of [1]" and "[1]: [2]" both give "[1][2]",
  // while a reference used twice still counts twice.
  std::string kept;
  for (const std::string& each : references) kept += each;
  // Just the presence of an accelerator counts, not its letter: "&Next >" and "&Weiter >" both
  // give " &". A text opening with a {&Font} style is left out, since that ampersand marks no key.
  return kept + (text.find('&') != std::string::npos && !text.starts_with("{&") ? " &" : "");
}

// A text's leading style, which the package keeps from the template.
std::string WithoutStyle(const std::string& text) {
  // Anchored at the start, so references later in the text survive: "{&DlgFontWelcome}Welcome to
  // the [ProductName] Setup Wizard" loses just its first braces.
  static const std::regex style(R"(^(\{&[^}]*\}|\{\\[^}]*\}|\[DlgTitleFont\]))");
  return std::regex_replace(text, style, "");
}

TEST(WizardTexts, EachTranslationNamesATextOfTheTemplateKeepsItsFieldsAndFitsItsPage) {
  const std::map<std::string, std::string> english = TemplateTexts();
  // Stops on an empty or partial export, which would otherwise show up as translations naming
  // unknown texts.
  ASSERT_GT(english.size(), 100u);
  // One language for each translation file, with the Windows code page its texts have to fit into.
  const struct {
    int language;
    unsigned page;
  } languages[] = {{1031, 1252}, {1036, 1252}, {3082, 1252}, {1049, 1251}, {1041, 932}, {2052, 936}};
  for (const auto& [language, page] : languages) {
    const WizardLanguage* translated = WizardLanguageOf(language);
    // Fatal, because the tag read next needs a non-null pointer.
    ASSERT_NE(translated, nullptr) << language;
    const std::string path = BuildDir() + "/texts/" + translated->tag + ".txt";
    ::Result<std::vector<WizardText>> texts = ParseWizardTexts(ReadFile(path));
    ASSERT_TRUE(texts) << path << ": " << texts.error();
    // Serves twice: a failed insert reveals a duplicate name, and the filled set is searched for
    // the required names after the loop.
    std::set<std::string> names;
    for (const WizardText& each : *texts) {
      SCOPED_TRACE(path + ": " + each.name);
      EXPECT_TRUE(names.insert(each.name).second) << "named twice";
      auto it = english.find(each.name);
      // Fatal, because the next check dereferences the iterator; it ends the test for the
      // remaining languages too.
      ASSERT_NE(it, english.end()) << "names no text of the template";
      // Style is stripped from the English side alone. A translation that carries its own {&Font}
      // adds two braces to its fields and fails.
      EXPECT_EQ(Fields(each.text), Fields(WithoutStyle(it->second))) << each.text;
      EXPECT_TRUE(CodePageHolds(page, each.text)) << each.text;
    }
    // The pages' own texts and buttons are all there.
    for (const char* name : {"WelcomeDlg/Title", "WelcomeDlg/Description", "LicenseAgreementDlg/LicenseAccepted",
                             "Property/ButtonText_Next", "Property/ButtonText_Cancel", "CancelDlg/Text",
                             "ExitDialog/Title", "UIText/MenuLocal", "Error/1602"})
      EXPECT_TRUE(names.count(name)) << path << " lacks " << name;
  }
}

TEST(WizardTexts, TheLanguagesOfTheTranslations) {
  // Several language numbers share one file, as 1031 and 2055 do with de. A null tag means no
  // translation, so the wizard stays English.
  const std::pair<int, const char*> cases[] = {
      {1031, "de"},    {2055, "de"},    {1036, "fr"},      {3084, "fr"},      {1034, "es"},   {3082, "es"},
      {1049, "ru"},    {1041, "ja"},    {2052, "zh-Hans"}, {4100, "zh-Hans"}, {4, "zh-Hans"}, {1028, nullptr},
      {3076, nullptr}, {1033, nullptr}, {1058, nullptr},   {0, nullptr},
  };
  for (const auto& [language, tag] : cases) {
    const WizardLanguage* translated = WizardLanguageOf(language);
    // Both sides turn null into "(English)", so no string is built from a null pointer and a
    // mismatch prints readably.
    EXPECT_EQ(translated ? std::string(translated->tag) : "(English)", tag ? tag : "(English)") << language;
  }
}

// The comment and the blank line yield no entry, and lines may end in CRLF or LF. In a text, \n
// becomes CRLF and a doubled backslash becomes one.
TEST(WizardTexts, ATranslationFileIsNamesTabsAndTexts) {
  ::Result<std::vector<WizardText>> texts =
      ParseWizardTexts("# comment\r\n\nWelcomeDlg/Title\tHallo\r\nError/1\tZeile\\neins \\\\ zwei\n");
  ASSERT_TRUE(texts) << texts.error();
  ASSERT_EQ(texts->size(), 2u);
  EXPECT_EQ((*texts)[0].name, "WelcomeDlg/Title");
  EXPECT_EQ((*texts)[0].text, "Hallo");
  EXPECT_EQ((*texts)[1].text, "Zeile\r\neins \\ zwei");
  // In turn: no tab, an empty name, an empty text, and a backslash before a letter that forms no
  // escape.
  for (const char* bad : {"no tab here\n", "\ttext without name\n", "Name\t\n", "Name\ta lone \\x\n"}) {
    ::Result<std::vector<WizardText>> refused = ParseWizardTexts(std::string("Ok\tfine\n") + bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error(), "line 2 is no name, tab and text") << bad;
  }
}

std::string Document(const std::string& name, const std::string& header, const std::string& ui) {
  return "<KALVENSTOKE><HEADER><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE><NAME>" + name +
         "</NAME><VERSION>1.0</VERSION>" + header + "</HEADER><UI>" + ui + "</UI></KALVENSTOKE>";
}

// Returns the run unchecked, since some callers expect it to fail. A successful build leaves
// app.msi in the same folder.
scenario::Result Build(const TempDir& dir, const std::string& document) {
  scenario::WriteFile(dir / "app.xml", document);
  return scenario::RunKalvenstoke({"/XML", dir / "app.xml"}, {"TMPDIR=" + dir.path()});
}

// The text column of the row of `table` whose first fields are `key`.
std::string TextOf(const std::vector<Row>& rows, const Row& key, std::size_t column) {
  // std::equal reads as many fields as the key has. The size test covers that as long as column is
  // not less than the key's length, which holds for the calls below.
  for (const Row& row : rows)
    if (row.size() > column && std::equal(key.begin(), key.end(), row.begin())) return row[column];
  // Keeps a missing row distinguishable from a row whose text is empty.
  return "(no row)";
}

TEST(WizardTexts, AProductsLanguagePicksThePagesTextsAndUiTextOverridesOne) {
  // The second name is written in lower case on purpose of the check: it still has to replace the
  // text of row 1602 in the Error table.
  const std::string ownTexts =
      "<TEXT><NAME>WelcomeDlg/Title</NAME><VALUE>Hallo [ProductName]</VALUE></TEXT>"
      "<TEXT><NAME>error/1602</NAME><VALUE>Jetzt abbrechen?</VALUE></TEXT>";
  // The first line of members is the input, the second the texts expected in the built package.
  const struct {
    std::string name, header, ui;
    std::string welcome, next, cancelQuestion, menuLocal, typical, language;
  } cases[] = {
      // HEADER/LANGUAGE picks German; the document's texts go over it, the
      // template's style kept before the first.
      {"Werkzeug", "<LANGUAGE>1031</LANGUAGE>", ownTexts, "{&DlgFontWelcome}Hallo [ProductName]", "&Weiter >",
       "Jetzt abbrechen?", "Wird auf der lokalen Festplatte installiert", "&Standard", "1031"},
      // A Japanese name makes a Japanese package, and so a Japanese wizard.
      {"\xE7\x94\xBB\xE5\x83\x8F", "", "",
       "{&DlgFontWelcome}[ProductName] \xE3\x82\xBB\xE3\x83\x83\xE3\x83\x88\xE3\x82\xA2\xE3\x83\x83\xE3\x83\x97 "
       "\xE3\x82\xA6\xE3\x82\xA3\xE3\x82\xB6\xE3\x83\xBC\xE3\x83\x89\xE3\x81\xB8\xE3\x82\x88\xE3\x81\x86\xE3\x81"
       "\x93\xE3\x81\x9D",
       "\xE6\xAC\xA1\xE3\x81\xB8(&N) >",
       "\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xAB\xE3\x81\x97\xE3\x81\xA6\xE3\x82\x82\xE3\x82\x88"
       "\xE3\x82\x8D\xE3\x81\x97\xE3\x81\x84\xE3\x81\xA7\xE3\x81\x99\xE3\x81\x8B?",
       "\xE3\x83\xAD\xE3\x83\xBC\xE3\x82\xAB\xE3\x83\xAB \xE3\x83\x8F\xE3\x83\xBC\xE3\x83\x89 \xE3\x83\x89\xE3\x83"
       "\xA9\xE3\x82\xA4\xE3\x83\x96\xE3\x81\xAB\xE3\x82\xA4\xE3\x83\xB3\xE3\x82\xB9\xE3\x83\x88\xE3\x83\xBC\xE3\x83"
       "\xAB\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99",
       "\xE6\xA8\x99\xE6\xBA\x96(&T)", "1041"},
      // An English product keeps the template's texts; its own still count.
      {"Tool", "", "<TEXT><NAME>Property/ButtonText_Next</NAME><VALUE>&amp;Onward &gt;</VALUE></TEXT>",
       "{&DlgFontWelcome}Welcome to the [ProductName] Setup Wizard", "&Onward >", "Are you sure you want to cancel?",
       "Will be installed on local hard drive", "&Typical", "1033"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    scenario::Result run = Build(dir, Document(c.name, c.header, c.ui));
    ASSERT_EQ(run.status, 0) << run.err;
    // A successful build also has to be silent, so a warning fails the case.
    EXPECT_EQ(run.err, "");
    const std::string package = dir / "app.msi";
    const std::vector<Row> properties = ExportTable(package, "Property");
    EXPECT_EQ(TextOf(ExportTable(package, "Control"), {"WelcomeDlg", "Title"}, 9), c.welcome) << c.name;
    EXPECT_EQ(FindRow(properties, "ButtonText_Next"), (Row{"ButtonText_Next", c.next})) << c.name;
    EXPECT_EQ(TextOf(ExportTable(package, "Error"), {"1602"}, 1), c.cancelQuestion) << c.name;
    EXPECT_EQ(TextOf(ExportTable(package, "UIText"), {"MenuLocal"}, 1), c.menuLocal) << c.name;
    EXPECT_EQ(TextOf(ExportTable(package, "RadioButton"), {"SetupType", "1"}, 7), c.typical) << c.name;
    EXPECT_EQ(FindRow(properties, "ProductLanguage"), (Row{"ProductLanguage", c.language})) << c.name;
  }
}

TEST(WizardTexts, TextsThePackageCannotTakeAreRefused) {
  // Shared by the last two cases: once a forced code page cannot hold this text, once it clashes
  // with the product's name.
  const std::string russianLanguage =
      "/KALVENSTOKE/HEADER/LANGUAGE 1049's Russian wizard text Property/Setup "
      "\"\xD0\xA3\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xBA\xD0\xB0\"";
  const std::string namesNoText =
      ": names no text of the wizard (Dialog/Control, Title/Dialog, RadioButton/Property/Order, UIText/Key, "
      "Error/Number, ActionText/Action or Property/ButtonText_...)";
  // The last name's literal is split after \x9C because the b that follows would be read as
  // another hex digit of the escape.
  const struct {
    std::string name, header, ui, error;
  } cases[] = {
      {"Tool", "", "<TEXT><NAME>WelcomDlg/Title</NAME><VALUE>x</VALUE></TEXT>",
       "/KALVENSTOKE/UI/TEXT[1]/NAME, line 1 \"WelcomDlg/Title\"" + namesNoText},
      // Only the wizard's texts, not the product's properties.
      {"Tool", "", "<TEXT><NAME>Property/ProductCode</NAME><VALUE>x</VALUE></TEXT>",
       "/KALVENSTOKE/UI/TEXT[1]/NAME, line 1 \"Property/ProductCode\"" + namesNoText},
      {"Tool", "<LANGUAGE>1049</LANGUAGE><CODEPAGE>1252</CODEPAGE>", "",
       russianLanguage + ": the package's code page (Windows-1252) cannot hold it"},
      {"\xC3\x9C"
       "bersetzer",
       "<LANGUAGE>1049</LANGUAGE>", "",
       "no one code page holds every text: /KALVENSTOKE/HEADER/NAME, line 1 \"\xC3\x9C"
       "bersetzer\" "
       "(Western European) and " +
           russianLanguage + " (Cyrillic)"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    scenario::Result run = Build(dir, Document(c.name, c.header, c.ui));
    EXPECT_EQ(run.status, 1) << c.error;
    // Compares all of the error output, so a second message or a changed location fails too.
    EXPECT_EQ(run.err, "Kalvenstoke: " + (dir / "app.xml") + ": " + c.error + "\n");
    // A refused build must not leave a package behind.
    EXPECT_FALSE(scenario::Exists(dir / "app.msi")) << c.error;
  }
}

}  // namespace
