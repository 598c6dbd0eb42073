// The wizard's texts in other languages, shipped beside the programs as
// texts/LANGUAGE.txt (from template/texts/). A file holds one text a line:
// its name (WelcomeDlg/Title, UIText/MenuLocal, Error/1602, ...), a tab and
// the text in UTF-8, where "\n" stands for a line break and "\\" for a
// backslash; blank lines and lines that start with "#" are left out.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "builder/wizard_text.h"

struct WizardLanguage {
  const char* tag;   // the file's name without ".txt": "de", "zh-Hans"
  const char* name;  // for messages: "German"
};

// The language whose translations a product of that Windows language
// identifier takes (German for 1031 and 2055 alike), or null when it has
// none and the wizard stays English.
const WizardLanguage* WizardLanguageOf(int languageId);

// The texts of a translation file's content; fails naming the first line
// that is no name, tab and text.
Result<std::vector<WizardText>> ParseWizardTexts(const std::string& content);

// The texts of that language from the file beside the programs.
Result<std::vector<WizardText>> ReadWizardTexts(const WizardLanguage& language);
