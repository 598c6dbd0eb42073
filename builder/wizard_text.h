// One text of the wizard by its name, as a translation or a document gives
// it (see builder/translations.h for the names).
#pragma once

#include <string>
#include <vector>

struct WizardText {
  std::string name;
  std::string text;
};

// The wizard's texts in the product's language, as the choice of the code
// page took them: none for English, the template's own.
struct WizardTranslation {
  std::vector<WizardText> texts;
  std::string languageName;  // "German"
};
