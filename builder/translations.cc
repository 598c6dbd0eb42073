// The translation files of the wizard's texts and the languages they serve.
#include "builder/translations.h"

#include "base/paths.h"
#include "base/readable_file.h"

namespace {

// Windows language identifiers: the primary language in the low ten bits,
// the sublanguage above them.
constexpr int kPrimaryMask = 0x3FF;
constexpr int kChinese = 0x04;

constexpr WizardLanguage kGerman{"de", "German"};
constexpr WizardLanguage kFrench{"fr", "French"};
constexpr WizardLanguage kSpanish{"es", "Spanish"};
constexpr WizardLanguage kRussian{"ru", "Russian"};
constexpr WizardLanguage kJapanese{"ja", "Japanese"};
constexpr WizardLanguage kSimplifiedChinese{"zh-Hans", "Simplified Chinese"};

// The text with its escapes read, or false for a lone backslash.
bool Unescape(const std::string& escaped, std::string* text) {
  text->clear();
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '\\') {
      *text += escaped[i];
      continue;
    }
    if (++i == escaped.size()) return false;
    if (escaped[i] == 'n')
      *text += "\r\n";
    else if (escaped[i] == '\\')
      *text += '\\';
    else
      return false;
  }
  return true;
}

}  // namespace

const WizardLanguage* WizardLanguageOf(int languageId) {
  switch (languageId & kPrimaryMask) {
    case 0x07:
      return &kGerman;
    case 0x0C:
      return &kFrench;
    case 0x0A:
      return &kSpanish;
    case 0x19:
      return &kRussian;
    case 0x11:
      return &kJapanese;
    case kChinese: {
      // Simplified for the neutral form, China and Singapore; Taiwan, Hong
      // Kong and Macao write the traditional characters.
      const int sublanguage = languageId >> 10;
      return languageId == kChinese || sublanguage == 2 || sublanguage == 4 ? &kSimplifiedChinese : nullptr;
    }
    default:
      return nullptr;
  }
}

Result<std::vector<WizardText>> ParseWizardTexts(const std::string& content) {
  std::vector<WizardText> texts;
  std::size_t lineNumber = 0;
  for (std::size_t start = 0; start < content.size();) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    WizardText text;
    if (tab == 0 || tab == std::string::npos || !Unescape(line.substr(tab + 1), &text.text) || text.text.empty())
      return Failure{"line " + std::to_string(lineNumber) + " is no name, tab and text"};
    text.name = line.substr(0, tab);
    texts.push_back(std::move(text));
  }
  return texts;
}

Result<std::vector<WizardText>> ReadWizardTexts(const WizardLanguage& language) {
  const std::string path = JoinPath(JoinPath(ExecutableFolder(), "texts"), std::string(language.tag) + ".txt");
  Result<std::string> content = ReadWholeFile(path);
  if (!content)
    return Failure{path + ": the wizard's " + language.name + " texts cannot be read (" + content.error() + ")"};
  Result<std::vector<WizardText>> texts = ParseWizardTexts(*content);
  if (!texts) return Failure{path + ": " + texts.error()};
  return texts;
}
