// Reading a package's tables through the installer's database functions.
#include "check/package_tables.h"

#include <map>
#include <set>

#include "installer/msi_handle.h"
#include "installer/record_helpers.h"

namespace {

std::vector<std::string> RecordTexts(MSIHANDLE record) {
  std::vector<std::string> texts;
  UINT count = MsiRecordGetFieldCount(record);
  // An invalid handle gives -1, the largest UINT: i <= count would then hold for every i and the
  // loop would never end.
  if (count == static_cast<UINT>(-1)) return texts;
  for (UINT i = 1; i <= count; ++i) texts.push_back(GetRecordString(record, i));
  return texts;
}

// Names, types and row texts share one order: columns[c] and types[c] describe row[c], which is
// field c + 1 of a fetched record. On false the table may be half filled, so Load drops it.
bool LoadTable(MSIHANDLE database, const std::string& name, PackageTable* table) {
  table->name = name;
  MsiHandle view = OpenTableView(database, name);
  if (!view || MsiViewExecute(view.get(), 0) != ERROR_SUCCESS) return false;
  MsiHandle info;
  if (MsiViewGetColumnInfo(view.get(), MSICOLINFO_NAMES, info.out()) != ERROR_SUCCESS) return false;
  table->columns = RecordTexts(info.get());
  if (MsiViewGetColumnInfo(view.get(), MSICOLINFO_TYPES, info.out()) != ERROR_SUCCESS) return false;
  table->types = RecordTexts(info.get());
  MsiHandle keys;
  // The keys come as names and are turned into positions, so the columns must be read first. An
  // error here does not fail the table: keys stays empty and KeyOf then gives an empty text.
  if (MsiDatabaseGetPrimaryKeysA(database, name.c_str(), keys.out()) == ERROR_SUCCESS) {
    for (const std::string& key : RecordTexts(keys.get())) {
      int column = table->Column(key);
      if (column >= 0) table->keys.push_back(static_cast<std::size_t>(column));
    }
  }
  std::vector<bool> isStream;
  // A type starting with v or V marks a stream. Its text is left empty but keeps its place, so the
  // later columns still match their index.
  for (const std::string& type : table->types) isStream.push_back(!type.empty() && (type[0] == 'v' || type[0] == 'V'));
  const std::size_t width = table->columns.size();
  MsiHandle row;
  while (MsiViewFetch(view.get(), row.out()) == ERROR_SUCCESS) {
    PackageTable::Row texts(width);
    for (std::size_t c = 0; c < width; ++c)
      if (!isStream[c]) texts[c] = GetRecordString(row.get(), static_cast<UINT>(c + 1));
    table->rows.push_back(std::move(texts));
  }
  row.reset();
  MsiViewClose(view.get());
  table->present = true;
  return true;
}

// Summary information property of the platform and languages.
constexpr UINT kPidTemplate = 7;

// A text property of the package's summary information; none when it has
// no text there.
std::optional<std::string> SummaryText(MSIHANDLE database, UINT property) {
  MsiHandle summary;
  if (MsiGetSummaryInformationA(database, nullptr, 0, summary.out()) != ERROR_SUCCESS) return std::nullopt;
  UINT type = 0;
  DWORD length = 0;
  char none[1] = {0};
  // The first call offers no room, so a text answers ERROR_MORE_DATA and leaves its length,
  // without the closing null, in length. For "x64;1033" that is 8: the second call gets room for 9
  // characters and the resize cuts the null off again.
  if (MsiSummaryInfoGetPropertyA(summary.get(), property, &type, nullptr, nullptr, none, &length) != ERROR_MORE_DATA ||
      type != VT_LPSTR)
    return type == VT_LPSTR ? std::optional<std::string>(std::string()) : std::nullopt;
  std::string text(length + 1, '\0');
  DWORD capacity = length + 1;
  if (MsiSummaryInfoGetPropertyA(summary.get(), property, &type, nullptr, nullptr, text.data(), &capacity) !=
      ERROR_SUCCESS)
    return std::nullopt;
  text.resize(length);
  return text;
}

}  // namespace

int PackageTable::Column(std::string_view column) const {
  for (std::size_t c = 0; c < columns.size(); ++c)
    if (columns[c] == column) return static_cast<int>(c);
  return -1;
}

std::string PackageTable::KeyOf(const Row& row) const {
  std::string key;
  for (std::size_t k : keys) {
    if (!key.empty()) key += "/";
    key += row[k];
  }
  return key;
}

// A column's set is built on its first lookup and kept in values_, so rows must not change after
// that. The reference stays good when other columns are added, since a map does not move its
// entries.
const std::unordered_set<std::string>& PackageTable::Values(std::string_view column) const {
  auto found = values_.find(column);
  if (found != values_.end()) return found->second;
  std::unordered_set<std::string>& values = values_[std::string(column)];
  int c = Column(column);
  if (c >= 0) {
    values.reserve(rows.size());
    for (const Row& row : rows) values.insert(row[static_cast<std::size_t>(c)]);
  }
  return values;
}

Status PackageTables::Load(MSIHANDLE database) {
  tables_.clear();
  std::vector<std::string> names;
  ScanTable(database, "_Tables", [&](MSIHANDLE record) {
    names.push_back(GetRecordString(record, 1));
    return false;
  });
  if (names.empty()) return Failure{"the package lists no tables"};
  // libmsi reads a table through its _Columns rows and crashes on a table
  // whose columns are not numbered 1, 2, ... without a gap.
  std::map<std::string, std::set<int>> numbers;
  ScanTable(database, "_Columns", [&](MSIHANDLE record) {
    numbers[GetRecordString(record, 1)].insert(MsiRecordGetInteger(record, 2));
    return false;
  });
  for (const std::string& name : names) {
    const std::set<int>& columns = numbers[name];
    // A set is sorted and without duplicates, so starting at 1 and ending at its own size means no
    // gap: {1, 2, 3} passes, {1, 2, 4} ends at 4 with size 3 and fails. A listed table without
    // _Columns rows has an empty set and fails too.
    if (columns.empty() || *columns.begin() != 1 || *columns.rbegin() != static_cast<int>(columns.size()))
      return Failure{"the columns of the table " + name + " are not numbered from 1 without a gap"};
  }
  for (const std::string& name : names) {
    PackageTable table;
    if (!LoadTable(database, name, &table)) return Failure{"the table " + name + " cannot be read"};
    tables_.emplace(name, std::move(table));
  }
  templateSummary_ = SummaryText(database, kPidTemplate);
  return {};
}

const PackageTable& PackageTables::operator[](std::string_view table) const {
  auto found = tables_.find(table);
  return found == tables_.end() ? none_ : found->second;
}
