// What each column of each table may hold: the rows of a _Validation
// table, read from the package or, for a package without one, the copy of
// the standard tables' rows built into the program (the same rows the
// template ships).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/package_tables.h"

struct ColumnRule {
  std::string table;
  std::string column;
  bool nullable = true;
  std::optional<long long> minValue;
  std::optional<long long> maxValue;
  std::vector<std::string> keyTables;  // KeyTable, split at ";"
  int keyColumn = 0;                   // 1-based; 0 when the column is no key
  std::string category;
  std::vector<std::string> set;                             // Set, split at ";"
  std::string key() const { return table + "/" + column; }  // the _Validation row's key
};

class ValidationSchema {
 public:
  // The package's own _Validation table.
  static ValidationSchema FromTable(const PackageTable& validation);
  // The standard tables' rows built into the program.
  static const ValidationSchema& Standard();

  // The rule of the column, or null when the schema has none.
  const ColumnRule* Find(std::string_view table, std::string_view column) const;
  // Whether the schema has any row of the table.
  bool Describes(std::string_view table) const;
  const std::vector<ColumnRule>& rules() const { return rules_; }

 private:
  void Add(const std::vector<std::string>& fields);

  std::vector<ColumnRule> rules_;
  std::map<std::string, std::map<std::string, std::size_t, std::less<>>, std::less<>> index_;
};

// The template's _Validation.idt, as the build compiled it in.
extern const char* const kStandardValidationTable;
