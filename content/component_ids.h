// Components that the build adds to a product itself, and the identifiers
// it derives for them.
#pragma once

#include <string>

#include "installer/name_based_guid.h"

// The component that fonts install with, into FontsFolder, unless the
// document declares a component of that name itself. A product without
// fonts has none. Compared with case, as the installer compares keys.
inline constexpr char kFontComponent[] = "Font";

// The identifier of the font component: named after the product's
// UpgradeCode (case aside), so that every version of the product owns the
// fonts under one component and removing one version leaves them to the
// other; after the ProductCode, as written, in a product without an
// UpgradeCode.
std::string FontComponentGuid(const std::string& upgradeCode, const std::string& productCode,
                              const std::string& component);

// The identifier of the component that holds a system folder (DesktopFolder,
// FontsFolder, ...) for every product that installs into it: one per folder
// and platform, the same in every product, since the component holds the
// same thing in each.
std::string SystemFolderComponentGuid(const std::string& folder, bool x64);
