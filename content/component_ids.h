// Component identifiers that the build derives itself, for components the
// template provides to every product.
#pragma once

#include <string>

#include "installer/name_based_guid.h"

// The identifier of the template's font component in a product that installs
// fonts with it: named after the product's UpgradeCode (case aside), so that
// every version of the product owns the fonts under one component and
// removing one version leaves them to the other; after the ProductCode,
// as written, in a product without an UpgradeCode.
std::string FontComponentGuid(const std::string& upgradeCode, const std::string& productCode,
                              const std::string& component);
