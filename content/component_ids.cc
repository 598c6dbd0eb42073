/*
 * Derives component identifiers by building a text from the inputs and handing it to
 * NameBasedGuid. The prefixes, separators and case of these texts decide the identifiers, so
 * changing them changes the components' identity.
 */
#include "content/component_ids.h"

#include "base/text.h"
#include "installer/name_based_guid.h"

std::string FontComponentGuid(const std::string& upgradeCode, const std::string& productCode,
                              const std::string& component) {
  if (upgradeCode.empty()) return NameBasedGuid(productCode + "/" + component);
  return NameBasedGuid("UpgradeCode " + LowerCase(upgradeCode) + "/" + component);
}

std::string SystemFolderComponentGuid(const std::string& folder, bool x64) {
  return NameBasedGuid("System folder " + folder + (x64 ? " x64" : ""));
}
