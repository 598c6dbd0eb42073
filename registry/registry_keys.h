// The Registry keys taken so far, and the next free key for a value name
// (KeySet): two values whose names are equal without blanks (the default
// values "@" of two keys, say) would collide on the key and the later one
// would be lost; the later one gets the name with a numeric suffix instead
// ("Version_2").
#pragma once

#include <string>

#include "base/key_set.h"
#include "installer/msi_api.h"

using RegistryKeySet = KeySet;

// The keys of the rows already in a table (Registry, RemoveRegistry): the
// registration script's values and the dialogs' values share the Registry
// table's keys.
RegistryKeySet TakenKeys(MSIHANDLE database, const std::string& table);
