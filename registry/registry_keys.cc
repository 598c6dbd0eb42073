// The keys already taken in a registry table.
#include "registry/registry_keys.h"

#include "installer/record_helpers.h"

RegistryKeySet TakenKeys(MSIHANDLE database, const std::string& table) {
  RegistryKeySet keys;
  ScanTable(database, table, [&](MSIHANDLE record) {
    keys.Add(GetRecordString(record, 1));
    return false;
  });
  return keys;
}
