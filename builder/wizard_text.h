// One text of the wizard by its name, as a translation or a document gives
// it (see builder/translations.h for the names).
#pragma once

#include <string>

struct WizardText {
  std::string name;
  std::string text;
};
