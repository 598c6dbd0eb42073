// Major upgrades: the product's version as the installer reads it, and the
// Upgrade rows through which a newer version replaces the older ones of its
// UpgradeCode and an older one refuses to install over a newer one.
#pragma once

#include <string>

#include "installer/msi_api.h"

// The properties that the Upgrade rows set when FindRelatedProducts finds
// an older or a newer product of the same UpgradeCode.
inline constexpr const char* kOlderVersionProperty = "OLDERVERSIONFOUND";
inline constexpr const char* kNewerVersionProperty = "NEWERVERSIONFOUND";

// One Upgrade row, without a language or a feature list to remove; an
// empty bound is no bound. Answers whether the row was written.
bool InsertUpgradeRow(MSIHANDLE view, const std::string& upgradeCode, const std::string& versionMin,
                      const std::string& versionMax, int attributes, const std::string& actionProperty);
