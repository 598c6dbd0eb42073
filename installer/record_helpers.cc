// Record and row helpers.
#include "installer/record_helpers.h"

#include "base/identifier.h"
#include "base/paths.h"

std::string& StripSpaces(std::string& text) {
  std::string kept;
  // The result can only be shorter, so one allocation is enough.
  kept.reserve(text.size());
  for (char c : text)
    if (c != ' ') kept += c;
  text = std::move(kept);
  return text;
}

// The non-const copy selects the in-place overload; passing the const argument on would call this
// function again. The reference it returns is copied into the result before the local string goes.
std::string StripSpaces(const std::string& text) {
  std::string copy = text;
  return StripSpaces(copy);
}

// Blanks go before the limit is applied, so "My App" and "MyApp" share one key.
std::string NameKey(const std::string& name, std::size_t limit) { return KeyOfName(StripSpaces(name), limit); }

std::string GetRecordString(MSIHANDLE record, UINT field) {
  char empty[1] = {0};
  DWORD length = 0;
  // With a length of 0 no text fits: a filled field answers ERROR_MORE_DATA and its length without
  // the terminating null. A text of 300 characters is then read with a capacity of 301.
  if (MsiRecordGetStringA(record, field, empty, &length) != ERROR_MORE_DATA) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  DWORD capacity = length + 1;
  if (MsiRecordGetStringA(record, field, text.data(), &capacity) != ERROR_SUCCESS) return {};
  // The second read has set the capacity to the characters copied, so this drops the place kept
  // for the null.
  text.resize(capacity);
  return text;
}

bool InsertStreamRow(MSIHANDLE view, const std::string& name, const std::string& folder) {
  return InsertStreamRowFromFile(view, StripSpaces(name), JoinPath(folder, name));
}

bool InsertStreamRowFromFile(MSIHANDLE view, const std::string& key, const std::string& path) {
  MsiHandle record(MsiCreateRecord(2));
  if (!record) return false;
  MsiRecordSetStringA(record.get(), 1, key.c_str());
  MsiRecordSetStreamA(record.get(), 2, path.c_str());
  return MsiViewModify(view, MSIMODIFY_INSERT, record.get()) == ERROR_SUCCESS;
}

MsiHandle OpenTableView(MSIHANDLE database, const std::string& table) {
  MsiHandle view;
  // A parameter marker can stand only for a value, so the table's name has to be part of the query
  // text.
  std::string query = "select * from `" + table + "`";
  // Failure reaches the caller as an empty handle, which ScanTable tests before it executes the
  // view.
  if (MsiDatabaseOpenViewA(database, query.c_str(), view.out()) != ERROR_SUCCESS) view.reset();
  return view;
}

bool InsertRow(MSIHANDLE view, UINT fieldCount, const std::function<void(MSIHANDLE record)>& fill) {
  MsiHandle record(MsiCreateRecord(fieldCount));
  if (!record) return false;
  fill(record.get());
  return MsiViewModify(view, MSIMODIFY_INSERT, record.get()) == ERROR_SUCCESS;
}

// Fetches at most one row, so the query has to name the whole key. The callbacks run while the
// view is still open, and either may be empty. Neither runs when the view cannot be opened or
// executed.
void FindOrAdd(MSIHANDLE database, const std::string& query, const std::vector<std::string>& keys,
               const std::function<void(MSIHANDLE view, MSIHANDLE record)>& onFound,
               const std::function<void(MSIHANDLE view)>& onMissing) {
  MsiHandle view;
  if (MsiDatabaseOpenViewA(database, query.c_str(), view.out()) != ERROR_SUCCESS) return;
  MsiHandle parameters(MsiCreateRecord(static_cast<UINT>(keys.size())));
  if (!parameters) return;
  // Record fields count from 1: keys[0] fills the first marker.
  for (std::size_t i = 0; i < keys.size(); ++i)
    MsiRecordSetStringA(parameters.get(), static_cast<UINT>(i + 1), keys[i].c_str());
  if (MsiViewExecute(view.get(), parameters.get()) != ERROR_SUCCESS) return;
  MsiHandle row;
  if (MsiViewFetch(view.get(), row.out()) == ERROR_SUCCESS) {
    if (onFound) onFound(view.get(), row.get());
  } else if (onMissing) {
    onMissing(view.get());
  }
  row.reset();
  MsiViewClose(view.get());
}

bool FindByKey(MSIHANDLE database, const std::string& query, const std::vector<std::string>& keys,
               const std::function<void(MSIHANDLE view, MSIHANDLE record)>& onFound) {
  // FindOrAdd returns nothing, so the callback notes the find here, even when the caller passes no
  // onFound.
  bool found = false;
  FindOrAdd(
      database, query, keys,
      [&](MSIHANDLE view, MSIHANDLE record) {
        found = true;
        if (onFound) onFound(view, record);
      },
      nullptr);
  return found;
}

bool ScanTable(MSIHANDLE database, const std::string& table, const std::function<bool(MSIHANDLE record)>& visit) {
  MsiHandle view = OpenTableView(database, table);
  if (!view) return false;
  if (MsiViewExecute(view.get(), 0) != ERROR_SUCCESS) return false;
  // Tested before each fetch, so the scan stops at the accepted row without fetching another.
  bool found = false;
  MsiHandle row;
  while (!found && MsiViewFetch(view.get(), row.out()) == ERROR_SUCCESS) found = visit(row.get());
  row.reset();
  MsiViewClose(view.get());
  return found;
}

std::string FindRowCaseBlind(MSIHANDLE database, const std::string& table, UINT compareField, const std::string& sought,
                             UINT resultField) {
  // Stays empty without a match; a matching row whose result field is empty gives the same answer.
  std::string result;
  ScanTable(database, table, [&](MSIHANDLE record) {
    if (!EqualsCaseBlind(GetRecordString(record, compareField), sought)) return false;
    result = GetRecordString(record, resultField);
    return true;
  });
  return result;
}
