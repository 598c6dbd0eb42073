// The package's code page and language. Every text of the document lands in
// the package in one Windows code page: the one HEADER/CODEPAGE names, else
// the first of a fixed order (CodePageOrder) that holds them all. The page
// is set before any text is written, and stated in the database, in the
// summary information, and in ProductLanguage and the summary's language
// where the page implies one; HEADER/LANGUAGE names the language instead.
#include <functional>
#include <optional>

#include "base/text.h"
#include "builder/package_builder.h"
#include "builder/translations.h"
#include "installer/code_pages.h"

namespace {

constexpr char kCodePagePath[] = "/KALVENSTOKE/HEADER/CODEPAGE";
constexpr char kLanguagePath[] = "/KALVENSTOKE/HEADER/LANGUAGE";

// Summary information property ids.
constexpr UINT kSummaryTemplate = 7;
constexpr UINT kSummaryCodePage = 1;

bool IsAscii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// A decimal number from 1 to `highest`, nothing else.
std::optional<unsigned> DecimalUpTo(const std::string& text, unsigned highest) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > highest) return std::nullopt;
  return value;
}

std::string PageList() {
  std::string list;
  for (const CodePage& page : CodePageOrder()) list += (list.empty() ? "" : ", ") + std::to_string(page.number);
  return list;
}

// The pages of the order that hold the text, as a bit each.
unsigned long PagesHolding(const std::string& text) {
  unsigned long pages = 0;
  const auto& order = CodePageOrder();
  for (std::size_t i = 0; i < order.size(); ++i)
    if (CodePageHolds(order[i].number, text)) pages |= 1ul << i;
  return pages;
}

// The script of the first page that holds the text ("Cyrillic").
std::string ScriptOf(unsigned long pages) {
  const auto& order = CodePageOrder();
  for (std::size_t i = 0; i < order.size(); ++i)
    if (pages & (1ul << i)) return order[i].script;
  return "no code page";
}

// Texts that never reach the package as written: build-machine folders
// (LOCALPATH), the folder texts that become Directory keys through the key
// rule, which keeps keys to ASCII (a COMPONENT's DIRECTORY, SHORTCUT), and
// SHORTNAME, replaced when it is no 8.3 name. A folder of the build machine
// in another script must not choose the product's code page.
bool ReachesThePackage(const std::string& name) {
  return name != "LOCALPATH" && name != "DIRECTORY" && name != "SHORTCUT" && name != "SHORTNAME";
}

struct ElementText {
  std::function<std::string()> element;  // "/KALVENSTOKE/HEADER/NAME, line 3"
  std::string text;
  unsigned long pages;
};

}  // namespace

bool CPackageBuilder::ChooseCodePage() {
  // Only texts beyond ASCII narrow the choice: every page holds ASCII.
  std::vector<ElementText> texts;
  ForEachLeafText(document_, [&](const LeafElement& element, const std::string& text) {
    if (!IsAscii(text) && ReachesThePackage(element.name)) texts.push_back({element.describe, text, 0});
  });

  // A language named in the document picks its wizard texts before the
  // page is chosen, so that the page holds them too.
  std::optional<unsigned> namedLanguage;
  if (std::string named = Text(kLanguagePath); !named.empty()) {
    namedLanguage = DecimalUpTo(named, 65535);
    if (!namedLanguage) {
      ReportElementFailure(kLanguagePath, named, "no Windows language identifier (a decimal number, 1 to 65535)");
      return false;
    }
    if (!TakeWizardTexts(static_cast<int>(*namedLanguage))) return false;
    for (const WizardText& each : state_.wizardTexts)
      if (!IsAscii(each.text)) {
        const std::string describe = Concatenate({kLanguagePath, " ", std::to_string(*namedLanguage), "'s ",
                                                  state_.wizardLanguageName, " wizard text ", each.name});
        texts.push_back({[describe] { return describe; }, each.text, 0});
      }
  }

  unsigned chosen = 1252;
  if (std::string named = Text(kCodePagePath); !named.empty()) {
    std::optional<unsigned> number = DecimalUpTo(named, 65535);
    if (!number || !FindCodePage(*number)) {
      ReportElementFailure(kCodePagePath, named, "no code page a package can be built in (one of " + PageList() + ")");
      return false;
    }
    chosen = *number;
    for (const ElementText& each : texts) {
      if (CodePageHolds(chosen, each.text)) continue;
      ReportFailure(paths_.documentPath + ": " + each.element() + " " + Quote(each.text) +
                    ": the package's code page (" + CodePageName(chosen) + ") cannot hold it");
      return false;
    }
  } else {
    const auto& order = CodePageOrder();
    unsigned long candidates = (1ul << order.size()) - 1;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      ElementText& each = texts[i];
      each.pages = PagesHolding(each.text);
      if (!each.pages) {
        ReportFailure(paths_.documentPath + ": " + each.element() + " " + Quote(each.text) +
                      ": no Windows code page a package can be built in holds it");
        return false;
      }
      if (candidates & each.pages) {
        candidates &= each.pages;
        continue;
      }
      // Name an earlier text that no page holds together with this one,
      // else the first that narrowed the choice: each of another script.
      const ElementText* other = &texts.front();
      for (std::size_t j = 0; j < i; ++j)
        if (!(texts[j].pages & each.pages)) {
          other = &texts[j];
          break;
        }
      ReportFailure(paths_.documentPath + ": no one code page holds every text: " + other->element() + " " +
                    Quote(other->text) + " (" + ScriptOf(other->pages) + ") and " + each.element() + " " +
                    Quote(each.text) + " (" + ScriptOf(each.pages) + ")");
      return false;
    }
    for (std::size_t i = 0; i < order.size(); ++i)
      if (candidates & (1ul << i)) {
        chosen = order[i].number;
        break;
      }
  }

  int language = FindCodePage(chosen)->language;
  if (namedLanguage)
    language = static_cast<int>(*namedLanguage);
  else if (language && !TakeWizardTexts(language))
    return false;

  // The template's page (1252) and language stand unless changed.
  if (chosen != 1252) {
    if (!SetPackageCodePage(database(), chosen)) {
      ReportFailure(paths_.packagePath + ": the package's code page could not be set to " + CodePageName(chosen));
      return false;
    }
    SetSummaryValue(kSummaryCodePage, VT_I2, static_cast<int>(chosen), "");
  }
  if (language) {
    SetProperty("ProductLanguage", std::to_string(language));
    // The template's platform, then the languages the package supports.
    SetSummaryValue(kSummaryTemplate, VT_LPSTR, 0, "Intel;" + std::to_string(language));
  }
  return true;
}

bool CPackageBuilder::TakeWizardTexts(int language) {
  const WizardLanguage* translated = WizardLanguageOf(language);
  if (!translated) return true;  // English, the template's own
  Result<std::vector<WizardText>> texts = ReadWizardTexts(*translated);
  if (!texts) {
    ReportFailure(texts.error());
    return false;
  }
  state_.wizardTexts = std::move(*texts);
  state_.wizardLanguageName = translated->name;
  return true;
}

void CPackageBuilder::SetSummaryValue(int id, unsigned type, int number, const std::string& text) {
  MsiHandle summary;
  if (MsiGetSummaryInformationA(database(), paths_.packagePath.c_str(), 10, summary.out()) != ERROR_SUCCESS) return;
  MsiSummaryInfoSetPropertyA(summary.get(), static_cast<UINT>(id), type, number, nullptr, text.c_str());
  MsiSummaryInfoPersist(summary.get());
}
