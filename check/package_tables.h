// A finished package's tables read whole into memory, for the package
// check: each table's columns with their types, its primary key, its rows
// as texts, and lookups of a column's values.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/result.h"
#include "installer/msi_api.h"

struct PackageTable {
  using Row = std::vector<std::string>;  // one text a column; null reads as empty

  std::string name;
  bool present = false;
  std::vector<std::string> columns;
  std::vector<std::string> types;  // "s72", "L0", "i2", "v0", as the installer spells them
  std::vector<std::size_t> keys;   // 0-based columns of the primary key
  std::vector<Row> rows;

  // The 0-based number of the column, or -1 when the table has none of
  // that name.
  int Column(std::string_view column) const;
  // The row's primary key, its columns joined by "/".
  std::string KeyOf(const Row& row) const;
  // The values the column holds, for lookups; empty for a column the table
  // lacks.
  const std::unordered_set<std::string>& Values(std::string_view column) const;
  bool Holds(std::string_view column, const std::string& value) const { return Values(column).count(value) > 0; }

 private:
  mutable std::map<std::string, std::unordered_set<std::string>, std::less<>> values_;
};

class PackageTables {
 public:
  // Reads every table the package lists, streams left out; fails when the
  // package's tables cannot be read.
  Status Load(MSIHANDLE database);
  // The table, or an empty one with present false when the package has no
  // table of that name.
  const PackageTable& operator[](std::string_view table) const;
  const std::map<std::string, PackageTable, std::less<>>& tables() const { return tables_; }
  // The summary information's Template, the platform and the languages
  // ("x64;1033"); none when the package's summary has no such text.
  const std::optional<std::string>& templateSummary() const { return templateSummary_; }

 private:
  std::map<std::string, PackageTable, std::less<>> tables_;
  PackageTable none_;
  std::optional<std::string> templateSummary_;
};
