// Reading _Validation rows, from a package's table or from the text of the
// template's table file.
#include "check/validation_schema.h"

#include <cstdlib>

namespace {

// Empty parts between separators are kept, so that tab-separated fields hold their places: "a;;b"
// gives three parts, "a;" gives two, the last one empty. An empty text gives none.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::size_t at = 0;
  while (true) {
    std::size_t end = text.find(separator, at);
    parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) return parts;
    at = end + 1;
  }
}

// The whole text must be a number: "12" gives 12, while "12a" and an empty text give none.
std::optional<long long> Number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0') return std::nullopt;
  return value;
}

// The _Validation columns in their order.
constexpr const char* kColumns[] = {"Table",    "Column",    "Nullable", "MinValue", "MaxValue",
                                    "KeyTable", "KeyColumn", "Category", "Set",      "Description"};

}  // namespace

// The fields come in the order of kColumns and must reach at least to the Set, fields[8].
void ValidationSchema::Add(const std::vector<std::string>& fields) {
  ColumnRule rule;
  rule.table = fields[0];
  rule.column = fields[1];
  rule.nullable = fields[2] != "N";
  rule.minValue = Number(fields[3]);
  rule.maxValue = Number(fields[4]);
  rule.keyTables = Split(fields[5], ';');
  rule.keyColumn = static_cast<int>(Number(fields[6]).value_or(0));
  rule.category = fields[7];
  rule.set = Split(fields[8], ';');
  // The first row of a column wins, a later one is dropped. The index holds positions in rules_,
  // not pointers, since the vector may move its rules as it grows.
  auto& columns = index_[rule.table];
  if (columns.count(rule.column)) return;
  columns.emplace(rule.column, rules_.size());
  rules_.push_back(std::move(rule));
}

ValidationSchema ValidationSchema::FromTable(const PackageTable& validation) {
  ValidationSchema schema;
  int columns[std::size(kColumns)];
  // Columns are found by name, so the package may order them otherwise; one it lacks is -1 here
  // and reads as empty text below.
  for (std::size_t c = 0; c < std::size(kColumns); ++c) columns[c] = validation.Column(kColumns[c]);
  if (columns[0] < 0 || columns[1] < 0) return schema;
  for (const PackageTable::Row& row : validation.rows) {
    std::vector<std::string> fields;
    for (int c : columns) fields.push_back(c < 0 ? std::string() : row[static_cast<std::size_t>(c)]);
    schema.Add(fields);
  }
  return schema;
}

const ValidationSchema& ValidationSchema::Standard() {
  static const ValidationSchema kStandard = [] {
    ValidationSchema schema;
    std::vector<std::string> lines = Split(kStandardValidationTable, '\n');
    // The first three lines: the names, the types and the table's name
    // with its keys.
    for (std::size_t i = 3; i < lines.size(); ++i) {
      std::string& line = lines[i];
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      std::vector<std::string> fields = Split(line, '\t');
      // A line with fewer fields is filled up with empty texts, so that Add can index them.
      fields.resize(std::size(kColumns));
      schema.Add(fields);
    }
    return schema;
  }();
  return kStandard;
}

// The pointer leads into rules_ and is good only while the schema lives.
const ColumnRule* ValidationSchema::Find(std::string_view table, std::string_view column) const {
  auto columns = index_.find(table);
  if (columns == index_.end()) return nullptr;
  auto found = columns->second.find(column);
  return found == columns->second.end() ? nullptr : &rules_[found->second];
}

bool ValidationSchema::Describes(std::string_view table) const { return index_.count(table) > 0; }
