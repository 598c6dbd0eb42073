// ICE03: every value of every column against its _Validation row: whether
// it may be empty, its range, its set, its width, its category, and the row
// a foreign key names. The package's own _Validation table is the schema
// of the tables it describes; the standard tables' copy built into the
// program serves for the others (packages made without one).
#include "check/ice03.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "base/text.h"
#include "check/column_categories.h"
#include "check/validation_schema.h"

namespace {

using Row = PackageTable::Row;

std::size_t CharacterCount(const std::string& text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

class ColumnCheck {
 public:
  ColumnCheck(const PackageTables& tables, std::vector<Finding>& findings) : t_(tables), findings_(findings) {}

  void Report(const PackageTable& table, const std::string& key, const std::string& column, std::string text,
              Finding::Severity severity = Finding::Severity::Error) {
    Finding finding;
    finding.severity = severity;
    finding.table = table.name;
    finding.key = key;
    finding.column = column;
    finding.text = std::move(text);
    finding.rule = "ICE03";
    findings_.push_back(std::move(finding));
  }

  // The package's _Validation rows that no column can be judged by.
  void SchemaRows(const ValidationSchema& schema) {
    const PackageTable& validation = t_["_Validation"];
    for (const ColumnRule& rule : schema.rules()) {
      if (!rule.category.empty() && !IsKnownCategory(rule.category))
        Report(validation, rule.key(), "Category",
               "_Validation table: Invalid category string " + Quote(rule.category));
      if (rule.minValue && rule.maxValue && *rule.maxValue < *rule.minValue)
        Report(validation, rule.key(), "MaxValue",
               "_Validation table: value in MaxValue column < that in MinValue column");
      if (rule.keyColumn < 0 || rule.keyColumn > 32)
        Report(validation, rule.key(), "KeyColumn",
               "_Validation table: invalid KeyColumn " + std::to_string(rule.keyColumn));
    }
  }

  void Table(const PackageTable& table, const ValidationSchema& schema, bool ownSchema) {
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      const ColumnRule* rule = schema.Find(table.name, table.columns[c]);
      if (!rule) {
        // Only a package that carries its schema can be held to it.
        if (ownSchema)
          Report(table, "", table.columns[c],
                 "Missing data in _Validation table or old Database: no row for the column");
        continue;
      }
      Column(table, c, *rule);
    }
  }

 private:
  // The values a foreign key may name: the key column of each key table.
  std::vector<const std::unordered_set<std::string>*> Targets(const ColumnRule& rule) const {
    std::vector<const std::unordered_set<std::string>*> targets;
    if (rule.keyColumn <= 0) return targets;
    for (const std::string& name : rule.keyTables) {
      const PackageTable& target = t_[name];
      std::size_t k = static_cast<std::size_t>(rule.keyColumn - 1);
      if (target.present && k < target.columns.size()) targets.push_back(&target.Values(target.columns[k]));
    }
    return targets;
  }

  void Column(const PackageTable& table, std::size_t c, const ColumnRule& rule) {
    static const std::string kNoType;
    const std::string& type = c < table.types.size() ? table.types[c] : kNoType;
    const char kind = type.empty() ? 'i' : static_cast<char>(type[0] | 0x20);
    if (kind == 'v') return;  // a stream: read as nothing here
    const bool integer = kind == 'i' || kind == 'j';
    std::size_t width = 0;
    if (!integer && type.size() > 1) std::from_chars(type.data() + 1, type.data() + type.size(), width);
    const bool foreignKey = rule.keyColumn > 0 && !rule.keyTables.empty();
    std::vector<const std::unordered_set<std::string>*> targets;
    if (foreignKey) targets = Targets(rule);
    std::unordered_set<std::string> set(rule.set.begin(), rule.set.end());
    const std::string& column = table.columns[c];
    const bool isKey = std::find(table.keys.begin(), table.keys.end(), c) != table.keys.end();

    for (const Row& row : table.rows) {
      const std::string& value = row[c];
      if (value.empty()) {
        if (!rule.nullable) Report(table, table.KeyOf(row), column, "Not a nullable column");
        continue;
      }
      if (integer) {
        long long number = 0;
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (error == std::errc() && end == value.data() + value.size()) {
          if (rule.minValue && number < *rule.minValue)
            Report(table, table.KeyOf(row), column,
                   "Value below MinValue: " + value + " (the least is " + std::to_string(*rule.minValue) + ")");
          if (rule.maxValue && number > *rule.maxValue)
            Report(table, table.KeyOf(row), column,
                   "Value exceeds MaxValue: " + value + " (the most is " + std::to_string(*rule.maxValue) + ")");
        }
      } else {
        if (width > 0 && CharacterCount(value) > width)
          Report(table, table.KeyOf(row), column,
                 "String overflow (greater than length permitted in column): " + std::to_string(CharacterCount(value)) +
                     " characters, the column holds " + std::to_string(width));
        bool named = foreignKey && std::any_of(targets.begin(), targets.end(),
                                               [&](const auto* values) { return values->count(value) > 0; });
        // A version column may name the file it is a companion of instead.
        bool companion = rule.category == "Version" && named;
        if (std::string fault = CategoryFault(rule.category, value); !fault.empty() && !companion) {
          // The installer stores and looks up a row's key as plain text, so
          // a key of other characters installs (a registry value's name, a
          // folder's): only the rule refuses it.
          if (isKey && rule.category == "Identifier")
            Report(table, table.KeyOf(row), column, fault + ": " + Quote(value) + " (the installer takes it as a key)",
                   Finding::Severity::Warning);
          else
            Report(table, table.KeyOf(row), column, fault + ": " + Quote(value));
        }
        if (foreignKey && !named && rule.category != "Version")
          Report(table, table.KeyOf(row), column,
                 "Not a valid foreign key: " + Quote(value) + " names no row of " + JoinKeyTables(rule));
      }
      if (!set.empty() && !set.count(value))
        Report(table, table.KeyOf(row), column, "Value not a member of the set: " + Quote(value));
      if (integer && foreignKey &&
          std::none_of(targets.begin(), targets.end(), [&](const auto* values) { return values->count(value) > 0; }))
        Report(table, table.KeyOf(row), column,
               "Not a valid foreign key: " + value + " names no row of " + JoinKeyTables(rule));
    }
  }

  static std::string JoinKeyTables(const ColumnRule& rule) {
    std::string text;
    for (const std::string& name : rule.keyTables) text += (text.empty() ? "" : " or ") + name;
    return text;
  }

  const PackageTables& t_;
  std::vector<Finding>& findings_;
};

}  // namespace

void CheckIce03(const PackageTables& tables, std::vector<Finding>& findings) {
  ColumnCheck check(tables, findings);
  const PackageTable& validation = tables["_Validation"];
  const ValidationSchema own = validation.present ? ValidationSchema::FromTable(validation) : ValidationSchema();
  if (validation.present) check.SchemaRows(own);
  const ValidationSchema& standard = ValidationSchema::Standard();
  for (const auto& [name, table] : tables.tables()) {
    if (validation.present && (own.Describes(name) || !standard.Describes(name)))
      check.Table(table, own, true);
    else if (standard.Describes(name))
      check.Table(table, standard, false);
  }
}
