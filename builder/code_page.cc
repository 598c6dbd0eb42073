// The package's code page and language. Every text of the document lands in
// the package in one Windows code page: the one HEADER/CODEPAGE names, else
// the first of a fixed order (CodePageOrder) that holds them all. The page
// is set before any text is written, and stated in the database, in the
// summary information, and in ProductLanguage and the summary's language
// where the page implies one; HEADER/LANGUAGE names the language instead.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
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

// The texts beyond ASCII that reach the package: only they narrow the
// choice, since every page holds ASCII.
std::vector<ElementText> TextsThatNarrowTheChoice(const DocumentRef& document) {
  std::vector<ElementText> texts;
  ForEachLeafText(document, [&](const LeafElement& element, const std::string& text) {
    if (!IsAscii(text) && ReachesThePackage(element.name)) texts.push_back({element.describe, text, 0});
  });
  return texts;
}

// The page that HEADER/CODEPAGE names, when it holds every text.
Result<unsigned> NamedCodePage(const CPackageBuilder& builder, const std::string& named,
                               const std::vector<ElementText>& texts) {
  std::optional<unsigned> number = DecimalUpTo(named, 65535);
  if (!number || !FindCodePage(*number))
    return Failure{builder.ElementFailureLine(kCodePagePath, named,
                                              "no code page a package can be built in (one of " + PageList() + ")")};
  for (const ElementText& each : texts) {
    if (CodePageHolds(*number, each.text)) continue;
    return Failure{builder.paths().documentPath + ": " + each.element() + " " + Quote(each.text) +
                   ": the package's code page (" + CodePageName(*number) + ") cannot hold it"};
  }
  return *number;
}

// The first page of CodePageOrder that holds every text; 1252 when no text
// narrows the choice.
Result<unsigned> FirstCodePageHoldingAll(const CPackageBuilder& builder, std::vector<ElementText>& texts) {
  const std::string& documentPath = builder.paths().documentPath;
  const auto& order = CodePageOrder();
  unsigned long candidates = (1ul << order.size()) - 1;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ElementText& each = texts[i];
    each.pages = PagesHolding(each.text);
    if (!each.pages)
      return Failure{documentPath + ": " + each.element() + " " + Quote(each.text) +
                     ": no Windows code page a package can be built in holds it"};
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
    return Failure{documentPath + ": no one code page holds every text: " + other->element() + " " +
                   Quote(other->text) + " (" + ScriptOf(other->pages) + ") and " + each.element() + " " +
                   Quote(each.text) + " (" + ScriptOf(each.pages) + ")"};
  }
  for (std::size_t i = 0; i < order.size(); ++i)
    if (candidates & (1ul << i)) return order[i].number;
  return 1252u;
}

// The language that HEADER/LANGUAGE names.
Result<int> NamedLanguage(const CPackageBuilder& builder, const std::string& named) {
  std::optional<unsigned> number = DecimalUpTo(named, 65535);
  if (!number)
    return Failure{builder.ElementFailureLine(kLanguagePath, named,
                                              "no Windows language identifier (a decimal number, 1 to 65535)")};
  return static_cast<int>(*number);
}

// The wizard's texts for the language: none for English, the template's
// own, and for a language without a translation.
Result<WizardTranslation> WizardTranslationFor(int language) {
  const WizardLanguage* translated = WizardLanguageOf(language);
  if (!translated) return WizardTranslation{};
  Result<std::vector<WizardText>> texts = ReadWizardTexts(*translated);
  if (!texts) return Failure{texts.error()};
  return WizardTranslation{std::move(*texts), translated->name};
}

}  // namespace

// A language named in the document picks its wizard texts before the
// page is chosen, so that the page holds them too: each text beyond ASCII
// joins the texts that narrow the choice.
std::optional<WizardTranslation> CPackageBuilder::ChooseCodePage() {
  std::vector<ElementText> texts = TextsThatNarrowTheChoice(document_);
  const std::string namedLanguage = Text(kLanguagePath);
  WizardTranslation wizard;
  if (!namedLanguage.empty()) {
    Result<int> language = NamedLanguage(*this, namedLanguage);
    if (!language) {
      ReportFailure(language.error());
      return std::nullopt;
    }
    Result<WizardTranslation> taken = WizardTranslationFor(*language);
    if (!taken) {
      ReportFailure(taken.error());
      return std::nullopt;
    }
    wizard = std::move(*taken);
    for (const WizardText& each : wizard.texts)
      if (!IsAscii(each.text)) {
        const std::string describe = Concatenate({kLanguagePath, " ", std::to_string(*language), "'s ",
                                                  wizard.languageName, " wizard text ", each.name});
        texts.push_back({[describe] { return describe; }, each.text, 0});
      }
  }

  const std::string named = Text(kCodePagePath);
  Result<unsigned> page = named.empty() ? FirstCodePageHoldingAll(*this, texts) : NamedCodePage(*this, named, texts);
  if (!page) {
    ReportFailure(page.error());
    return std::nullopt;
  }
  int language = FindCodePage(*page)->language;
  if (!namedLanguage.empty()) {
    language = NamedLanguage(*this, namedLanguage).value();
  } else if (language) {
    Result<WizardTranslation> taken = WizardTranslationFor(language);
    if (!taken) {
      ReportFailure(taken.error());
      return std::nullopt;
    }
    wizard = std::move(*taken);
  }
  if (!StateCodePage(*page, language)) return std::nullopt;
  return wizard;
}

bool CPackageBuilder::StateCodePage(unsigned page, int language) {
  // The template's page (1252) and language stand unless changed.
  if (page != 1252) {
    if (!SetPackageCodePage(database(), page)) {
      ReportFailure(paths_.packagePath + ": the package's code page could not be set to " + CodePageName(page));
      return false;
    }
    SetSummaryValue(kSummaryCodePage, VT_I2, static_cast<int>(page), "");
  }
  if (language) {
    SetProperty("ProductLanguage", std::to_string(language));
    // The template's platform, then the languages the package supports.
    SetSummaryValue(kSummaryTemplate, VT_LPSTR, 0, "Intel;" + std::to_string(language));
  }
  return !failed();
}

void CPackageBuilder::SetSummaryValue(int id, unsigned type, int number, const std::string& text) {
  MsiHandle summary;
  if (MsiGetSummaryInformationA(database(), paths_.packagePath.c_str(), 10, summary.out()) != ERROR_SUCCESS ||
      MsiSummaryInfoSetPropertyA(summary.get(), static_cast<UINT>(id), type, number, nullptr, text.c_str()) !=
          ERROR_SUCCESS ||
      MsiSummaryInfoPersist(summary.get()) != ERROR_SUCCESS)
    ReportFailure(paths_.packagePath + ": cannot write the summary information's property " + std::to_string(id));
}
