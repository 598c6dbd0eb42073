// RemoveRegistry rows: the keys and values that the installer deletes when
// it installs their component (its RemoveRegistryValues action), such as
// the deletions of a registration script.
#pragma once

#include <string>

#include "installer/msi_api.h"

// The Name of a row that deletes the whole key, with its values and
// subkeys; an empty Name deletes the key's default value.
inline constexpr const char* kWholeKey = "-";

// One RemoveRegistry row through an open view on the table. The component
// is given by name and stored without blanks, as Registry rows store it.
bool InsertRemoveRegistryRow(MSIHANDLE view, const std::string& key, int root, const std::string& keyPath,
                             const std::string& valueName, const std::string& componentName);

// A key for the row that deletes `valueName` (or, for kWholeKey, the key
// itself): an identifier made of the value's name, or of the key path's
// last part; "Default" for the default value. Not yet made unique.
std::string RemoveRegistryKeyFor(const std::string& keyPath, const std::string& valueName);
