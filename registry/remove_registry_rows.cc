// The RemoveRegistry row writer and its keys.
#include "registry/remove_registry_rows.h"

#include <algorithm>
#include <cctype>

#include "installer/record_helpers.h"

bool InsertRemoveRegistryRow(MSIHANDLE view, const std::string& key, int root, const std::string& keyPath,
                             const std::string& valueName, const std::string& componentName) {
  return InsertRow(view, 5, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, key.c_str());
    MsiRecordSetInteger(record, 2, root);
    MsiRecordSetStringA(record, 3, keyPath.c_str());
    MsiRecordSetStringA(record, 4, valueName.c_str());
    MsiRecordSetStringA(record, 5, NameKey(componentName).c_str());
  });
}

std::string RemoveRegistryKeyFor(const std::string& keyPath, const std::string& valueName) {
  std::string source = valueName;
  if (valueName == kWholeKey) source = keyPath.substr(keyPath.find_last_of('\\') + 1);
  // Letters, digits, "_" and "." of the source, within the 72 characters of
  // the column with room for a numeric suffix.
  std::string key;
  for (char c : source)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.') key += c;
  key.resize(std::min<std::size_t>(key.size(), 60));
  if (key.empty()) return valueName == kWholeKey ? "Key" : "Default";
  if (!std::isalpha(static_cast<unsigned char>(key[0])) && key[0] != '_') key.insert(0, 1, '_');
  return key;
}
