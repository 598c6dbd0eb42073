// The builder's case-blind lookups, scanned or indexed.
#include "builder/lookup_cache.h"

#include "base/text.h"
#include "installer/record_helpers.h"

std::string LookupCache::Find(MSIHANDLE database, const std::string& table, UINT compareField,
                              const std::string& sought, UINT resultField) {
  auto [entry, isNew] = indexes_.try_emplace({table, compareField, resultField});
  Index& index = entry->second;
  const unsigned long long changeCount = TableChangeCount(database, table);
  if (isNew || (!indexed_ && index.changeCount != changeCount)) {
    // One scan in the database's order; the first row of each text stays,
    // so the index answers the row that a scan for that text would stop at.
    index.answers.clear();
    index.changeCount = changeCount;
    ScanTable(database, table, [&](MSIHANDLE record) {
      std::string compared = LowerCase(GetRecordString(record, compareField));
      if (!index.answers.contains(compared))
        index.answers.emplace(std::move(compared), GetRecordString(record, resultField));
      return false;
    });
  }
  auto found = index.answers.find(LowerCase(sought));
  return found == index.answers.end() ? std::string() : found->second;
}
