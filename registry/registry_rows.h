// The Registry row writers and the file references of formatted text: what
// the registry room offers besides the registration script's reader
// (registration_script.h) and the step ImportRegistrationScript.
#pragma once

#include <map>
#include <string>

#include "installer/msi_api.h"

// One Registry row, keyed by `registryKey` (the other form: by the value
// name without blanks). `valueText` is stored as given: the builder passes
// it through ExpandFileReferences first. Both answer whether the row was
// written.
bool InsertRegistryRow(MSIHANDLE view, const std::string& registryKey, int root, const std::string& keyPath,
                       const std::string& valueName, const std::string& valueText, const std::string& componentName);
bool InsertRegistryRow(MSIHANDLE view, int root, const std::string& keyPath, const std::string& valueName,
                       const std::string& valueText, const std::string& componentName);

// The text with every "[#long name]" that `fileKeyTable` holds rewritten to
// "[#File key]"; a reference to a name the table does not hold is dropped,
// an unclosed "[#" and the rest after it stay as written.
std::string ExpandFileReferences(const std::string& text, const std::map<std::string, std::string>& fileKeyTable);
