// Views: queries over one table, executed and fetched, and the changes a
// caller makes to a table through a view.
//
// libmsi answers queries but has no call that writes a record back through
// a view, so inserts, updates and deletes are carried out as SQL statements
// with parameter markers. Their table and column names come from the view's
// own query and from the table's column and key information, and every value
// travels as a parameter, so no text from a record ever becomes SQL.
#include <cctype>
#include <cstdlib>
#include <string>

#include "base/file_descriptor.h"
#include "base/readable_file.h"
#include "base/text.h"
#include "installer/handle_table.h"
#include "installer/primary_keys.h"

using namespace installer;

namespace {

std::string Quoted(const std::string& name) { return "`" + name + "`"; }

// The table a query reads: the name after its FROM keyword.
std::string TableOfQuery(const std::string& query) {
  std::string lower = LowerCase(query);
  for (std::size_t at = lower.find("from"); at != std::string::npos; at = lower.find("from", at + 1)) {
    bool startsWord = at == 0 || std::isspace(static_cast<unsigned char>(lower[at - 1]));
    std::size_t p = at + 4;
    if (!startsWord || p >= lower.size() || !std::isspace(static_cast<unsigned char>(lower[p]))) continue;
    while (p < query.size() && std::isspace(static_cast<unsigned char>(query[p]))) ++p;
    if (p < query.size() && query[p] == '`') {
      std::size_t end = query.find('`', p + 1);
      if (end == std::string::npos) return {};
      return query.substr(p + 1, end - p - 1);
    }
    std::size_t end = p;
    while (end < query.size() &&
           (std::isalnum(static_cast<unsigned char>(query[end])) || query[end] == '_' || query[end] == '.'))
      ++end;
    return query.substr(p, end - p);
  }
  return {};
}

char ColumnKind(const char* type) {
  switch (std::tolower(static_cast<unsigned char>(type ? type[0] : 's'))) {
    case 'i':
      return 'i';
    case 'v':
      return 'v';
    default:
      return 's';
  }
}

bool ReadColumns(ViewObject& view) {
  GErrorHolder error;
  GRef<LibmsiRecord> names(libmsi_query_get_column_info(view.query.get(), LIBMSI_COL_INFO_NAMES, error.out()));
  GRef<LibmsiRecord> types(libmsi_query_get_column_info(view.query.get(), LIBMSI_COL_INFO_TYPES, error.out()));
  if (!names || !types) return false;
  guint count = libmsi_record_get_field_count(names.get());
  for (guint i = 1; i <= count; ++i) {
    GText name(libmsi_record_get_string(names.get(), i));
    GText type(libmsi_record_get_string(types.get(), i));
    view.columns.push_back(Column{name ? name.get() : "", ColumnKind(type.get())});
  }
  return true;
}

// libmsi's stream table lists no key and lets an insert overwrite the
// stream of a taken name; it is keyed by that name all the same.
bool IsStreamTable(const std::string& table) { return table == "_Streams"; }

void ReadKeys(ViewObject& view) {
  if (view.table.empty()) return;
  if (IsStreamTable(view.table)) {
    if (!view.columns.empty()) view.keys.push_back(1);
    return;
  }
  GRef<LibmsiRecord> keys = ReadPrimaryKeys(view.db.get(), view.table.c_str());
  if (!keys) return;
  guint count = libmsi_record_get_field_count(keys.get());
  for (guint k = 1; k <= count; ++k) {
    GText key(libmsi_record_get_string(keys.get(), k));
    for (std::size_t c = 0; c < view.columns.size(); ++c)
      if (key && view.columns[c].name == key.get()) view.keys.push_back(c + 1);
  }
}

// Puts one field into a parameter record as the column's type wants it.
// Text the package cannot hold is refused here, the one place every value
// passes on its way to libmsi, and remembered in `state` when given.
UINT Bind(LibmsiRecord* parameters, guint at, const Field& field, char kind, DatabaseState* state) {
  switch (field.kind) {
    case Field::Kind::Null:
      return ERROR_SUCCESS;
    case Field::Kind::Integer:
      if (kind == 'v') return ERROR_DATATYPE_MISMATCH;
      if (kind == 'i')
        libmsi_record_set_int(parameters, at, field.number);
      else
        libmsi_record_set_string(parameters, at, std::to_string(field.number).c_str());
      return ERROR_SUCCESS;
    case Field::Kind::String:
      if (kind == 'v') return ERROR_DATATYPE_MISMATCH;
      if (kind == 'i') {
        char* end = nullptr;
        long value = std::strtol(field.text.c_str(), &end, 10);
        if (end == field.text.c_str() || *end != '\0') return ERROR_DATATYPE_MISMATCH;
        libmsi_record_set_int(parameters, at, static_cast<int>(value));
      } else {
        if (Status storable = CheckStorableInTable(field.text, state ? state->codePage : 1252);
            !storable && !(state && state->longTexts.count(field.text))) {
          RememberUnstorable(state, field.text, storable.error());
          return ERROR_INVALID_DATA;
        }
        libmsi_record_set_string(parameters, at, field.text.c_str());
      }
      return ERROR_SUCCESS;
    case Field::Kind::Stream:
      if (kind != 'v' || field.text.empty()) return ERROR_DATATYPE_MISMATCH;
      {
        // The library opens what it is given by name: given the checked
        // descriptor's own name, it reads the regular file that was checked,
        // never a FIFO put at the path since.
        Result<ReadableFile> checked = OpenReadableFile(field.text);
        if (!checked) return ERROR_OPEN_FAILED;
        const std::string opened = "/proc/self/fd/" + std::to_string(checked->file.get());
        return libmsi_record_load_stream(parameters, at, opened.c_str()) ? ERROR_SUCCESS : ERROR_OPEN_FAILED;
      }
  }
  return ERROR_FUNCTION_FAILED;
}

struct Statement {
  std::string sql;
  std::vector<std::pair<const Field*, char>> values;  // parameter markers in order
};

// Runs a statement; for a query, `rowFound` (when given) tells whether it
// answered at least one row. With `parsed`, the statement is taken from
// there when it holds the same text, and left there for the next run.
UINT Run(const ViewObject& view, const Statement& statement, bool* rowFound = nullptr,
         ViewObject::Parsed* parsed = nullptr) {
  GRef<LibmsiRecord> parameters(libmsi_record_new(static_cast<guint>(statement.values.size())));
  for (std::size_t i = 0; i < statement.values.size(); ++i) {
    UINT bound = Bind(parameters.get(), static_cast<guint>(i + 1), *statement.values[i].first,
                      statement.values[i].second, view.state.get());
    if (bound != ERROR_SUCCESS) return bound;
  }
  GErrorHolder error;
  GRef<LibmsiQuery> query;
  if (parsed && parsed->query && parsed->sql == statement.sql) query = std::move(parsed->query);
  if (!query) query.reset(libmsi_query_new(view.db.get(), statement.sql.c_str(), error.out()));
  if (!query) return ERROR_BAD_QUERY_SYNTAX;
  gboolean done = libmsi_query_execute(query.get(), parameters.get(), error.out());
  if (done && rowFound) {
    GRef<LibmsiRecord> row(libmsi_query_fetch(query.get(), error.out()));
    *rowFound = row != nullptr;
  }
  libmsi_query_close(query.get(), nullptr);
  if (parsed && done) {
    parsed->sql = statement.sql;
    parsed->query = std::move(query);
  }
  return done ? ERROR_SUCCESS : ERROR_FUNCTION_FAILED;
}

bool IsKey(const ViewObject& view, std::size_t field) {
  for (std::size_t k : view.keys)
    if (k == field) return true;
  return false;
}

void AddKeyCondition(const ViewObject& view, const std::vector<Field>& row, Statement& statement) {
  const char* joiner = " WHERE ";
  for (std::size_t k : view.keys) {
    statement.sql += joiner + Quoted(view.columns[k - 1].name) + " = ?";
    statement.values.emplace_back(&row[k], view.columns[k - 1].type);
    joiner = " AND ";
  }
}

// Whether a row with the key of `row` is in the table already.
bool KeyTaken(const ViewObject& view, const std::vector<Field>& row) {
  Statement statement;
  statement.sql = "SELECT " + Quoted(view.columns[view.keys.front() - 1].name) + " FROM " + Quoted(view.table);
  AddKeyCondition(view, row, statement);
  bool found = false;
  return Run(view, statement, &found) == ERROR_SUCCESS && found;
}

// Whether a stream of the stream table given from a file has that name.
bool NameKeptAside(const ViewObject& view, const std::string& name) {
  for (const StreamFromFile& stream : view.state->streamsFromFiles)
    if (stream.name == name) return true;
  return false;
}

UINT InsertRow(ViewObject& view, const std::vector<Field>& row) {
  // Every other table refuses a taken key by itself.
  if (IsStreamTable(view.table) && !view.keys.empty() && KeyTaken(view, row)) return ERROR_FUNCTION_FAILED;
  // A stream of the stream table is kept aside and written by the commit
  // from its file, so that its bytes never sit in memory whole.
  if (IsStreamTable(view.table) && row.size() > 2 && view.columns.size() == 2 && row[1].kind == Field::Kind::String &&
      row[2].kind == Field::Kind::Stream && !row[2].text.empty()) {
    if (NameKeptAside(view, row[1].text)) return ERROR_FUNCTION_FAILED;
    view.state->streamsFromFiles.push_back(StreamFromFile{row[1].text, row[2].text});
    return ERROR_SUCCESS;
  }
  Statement statement;
  std::string names, markers;
  for (std::size_t c = 1; c <= view.columns.size() && c < row.size(); ++c) {
    if (row[c].kind == Field::Kind::Null) continue;  // absent columns are stored as null
    if (!names.empty()) {
      names += ", ";
      markers += ", ";
    }
    names += Quoted(view.columns[c - 1].name);
    markers += "?";
    statement.values.emplace_back(&row[c], view.columns[c - 1].type);
  }
  if (statement.values.empty()) return ERROR_FUNCTION_FAILED;
  statement.sql = "INSERT INTO " + Quoted(view.table) + " (" + names + ") VALUES (" + markers + ")";
  return Run(view, statement, nullptr, &view.insert);
}

UINT DeleteRow(const ViewObject& view, const std::vector<Field>& row) {
  Statement statement;
  statement.sql = "DELETE FROM " + Quoted(view.table);
  AddKeyCondition(view, row, statement);
  return Run(view, statement);
}

bool SameValue(const Field& a, const Field& b) {
  if (a.kind == Field::Kind::Null || b.kind == Field::Kind::Null) return a.kind == b.kind;
  auto text = [](const Field& f) { return f.kind == Field::Kind::Integer ? std::to_string(f.number) : f.text; };
  return text(a) == text(b);
}

UINT UpdateRow(ViewObject& view, RecordObject& record) {
  const std::vector<Field>& row = record.fields;
  const std::vector<Field>& before = record.original;
  Statement statement;
  bool clearsAColumn = false;
  bool hasStreams = false;
  std::string assignments;
  for (std::size_t c = 1; c <= view.columns.size(); ++c) {
    char kind = view.columns[c - 1].type;
    hasStreams |= kind == 'v';
    if (IsKey(view, c)) {
      if (!SameValue(row[c], before[c])) return ERROR_FUNCTION_FAILED;  // keys cannot change
      continue;
    }
    bool unreadStream = row[c].kind == Field::Kind::Stream && row[c].text.empty();
    if (unreadStream) continue;
    if (row[c].kind == Field::Kind::Null) {
      clearsAColumn |= before[c].kind != Field::Kind::Null;
      continue;
    }
    if (!assignments.empty()) assignments += ", ";
    assignments += Quoted(view.columns[c - 1].name) + " = ?";
    statement.values.emplace_back(&row[c], kind);
  }
  UINT result = ERROR_SUCCESS;
  if (clearsAColumn) {
    // SQL here has no way to set a column to null, so the row is written
    // anew; should the new row be refused, the old one is put back.
    if (hasStreams) return ERROR_FUNCTION_FAILED;
    result = DeleteRow(view, before);
    if (result != ERROR_SUCCESS) return result;
    result = InsertRow(view, row);
    if (result != ERROR_SUCCESS) {
      InsertRow(view, before);
      return result;
    }
  } else if (!assignments.empty()) {
    statement.sql = "UPDATE " + Quoted(view.table) + " SET " + assignments;
    AddKeyCondition(view, before, statement);
    result = Run(view, statement);
  }
  if (result == ERROR_SUCCESS) record.original = record.fields;
  return result;
}

RecordObject ReadFetched(const ViewObject& view, LibmsiRecord* fetched) {
  RecordObject record;
  guint count = libmsi_record_get_field_count(fetched);
  record.fields.resize(count + 1);
  for (guint i = 1; i <= count; ++i) {
    Field& f = record.fields[i];
    char kind = i <= view.columns.size() ? view.columns[i - 1].type : 's';
    if (kind == 'v') {
      // Left unread until MsiRecordReadStream asks for it.
      f.kind = Field::Kind::Stream;
      if (!record.source) record.source = GAddRef(fetched);
    } else if (libmsi_record_is_null(fetched, i)) {
      f.kind = Field::Kind::Null;
    } else if (kind == 'i') {
      f.kind = Field::Kind::Integer;
      f.number = libmsi_record_get_int(fetched, i);
    } else {
      GText text(libmsi_record_get_string(fetched, i));
      if (text && *text) {
        f.kind = Field::Kind::String;
        f.text = text.get();
      }
    }
  }
  record.fetched = true;
  record.original = record.fields;
  return record;
}

}  // namespace

UINT MsiDatabaseOpenViewA(MSIHANDLE database, const char* query, MSIHANDLE* view) {
  if (!query || !view) return ERROR_INVALID_PARAMETER;
  *view = 0;
  auto* db = Find<DatabaseObject>(database);
  if (!db) return ERROR_INVALID_HANDLE;
  auto object = std::make_unique<ViewObject>();
  GErrorHolder error;
  object->query.reset(libmsi_query_new(db->db.get(), query, error.out()));
  if (!object->query)
    return error && error.get()->code == LIBMSI_RESULT_INVALID_TABLE ? ERROR_INVALID_TABLE : ERROR_BAD_QUERY_SYNTAX;
  object->db = GAddRef(db->db.get());
  object->state = db->state;
  object->table = TableOfQuery(query);
  if (object->table.find('`') != std::string::npos) object->table.clear();
  // Only a query answers columns; libmsi crashes when asked for those of a
  // DELETE statement.
  const bool isQuery = StartsWithCaseBlind(TrimStart(query, " \t\r\n"), "select");
  object->isQuery = isQuery;
  if (isQuery && !ReadColumns(*object)) return ERROR_BAD_QUERY_SYNTAX;
  ReadKeys(*object);
  *view = AddObject(std::move(object));
  return *view ? ERROR_SUCCESS : ERROR_FUNCTION_FAILED;
}

UINT MsiViewExecute(MSIHANDLE view, MSIHANDLE parameters) {
  auto* object = Find<ViewObject>(view);
  if (!object) return ERROR_INVALID_HANDLE;
  GRef<LibmsiRecord> bound;
  if (parameters) {
    auto* record = Find<RecordObject>(parameters);
    if (!record) return ERROR_INVALID_HANDLE;
    bound.reset(libmsi_record_new(static_cast<guint>(record->fields.size() - 1)));
    for (std::size_t i = 1; i < record->fields.size(); ++i) {
      const Field& f = record->fields[i];
      char kind = f.kind == Field::Kind::Integer ? 'i' : f.kind == Field::Kind::Stream ? 'v' : 's';
      // A lookup by a text the package cannot hold finds nothing.
      if (Bind(bound.get(), static_cast<guint>(i), f, kind, nullptr) != ERROR_SUCCESS) return ERROR_INVALID_PARAMETER;
    }
  }
  GErrorHolder error;
  if (!object->isQuery) ++object->state->statementChanges;
  gboolean done = libmsi_query_execute(object->query.get(), bound.get(), error.out());
  object->executed = done;
  return done ? ERROR_SUCCESS : ERROR_FUNCTION_FAILED;
}

UINT MsiViewFetch(MSIHANDLE view, MSIHANDLE* record) {
  if (!record) return ERROR_INVALID_PARAMETER;
  *record = 0;
  auto* object = Find<ViewObject>(view);
  if (!object) return ERROR_INVALID_HANDLE;
  if (!object->executed) return ERROR_FUNCTION_FAILED;
  GErrorHolder error;
  GRef<LibmsiRecord> fetched(libmsi_query_fetch(object->query.get(), error.out()));
  if (!fetched) return error ? ERROR_FUNCTION_FAILED : ERROR_NO_MORE_ITEMS;
  auto result = std::make_unique<RecordObject>(ReadFetched(*object, fetched.get()));
  *record = AddObject(std::move(result));
  return *record ? ERROR_SUCCESS : ERROR_FUNCTION_FAILED;
}

UINT MsiViewModify(MSIHANDLE view, int mode, MSIHANDLE record) {
  auto* object = Find<ViewObject>(view);
  auto* row = Find<RecordObject>(record);
  if (!object || !row) return ERROR_INVALID_HANDLE;
  if (object->table.empty()) return ERROR_FUNCTION_FAILED;
  if (row->fields.size() - 1 < object->columns.size()) return ERROR_INVALID_DATA;
  ++object->state->rowChangesOfTable[object->table];
  switch (mode) {
    case MSIMODIFY_INSERT:
      return InsertRow(*object, row->fields);
    case MSIMODIFY_UPDATE:
      if (!row->fetched || object->keys.empty()) return ERROR_FUNCTION_FAILED;
      return UpdateRow(*object, *row);
    case MSIMODIFY_DELETE: {
      if (!row->fetched || object->keys.empty()) return ERROR_FUNCTION_FAILED;
      UINT result = DeleteRow(*object, row->original);
      if (result == ERROR_SUCCESS) row->fetched = false;
      return result;
    }
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

UINT MsiViewGetColumnInfo(MSIHANDLE view, int infoType, MSIHANDLE* record) {
  if (!record) return ERROR_INVALID_PARAMETER;
  *record = 0;
  auto* object = Find<ViewObject>(view);
  if (!object) return ERROR_INVALID_HANDLE;
  if (infoType != MSICOLINFO_NAMES && infoType != MSICOLINFO_TYPES) return ERROR_INVALID_PARAMETER;
  GErrorHolder error;
  GRef<LibmsiRecord> info(libmsi_query_get_column_info(
      object->query.get(), infoType == MSICOLINFO_NAMES ? LIBMSI_COL_INFO_NAMES : LIBMSI_COL_INFO_TYPES, error.out()));
  if (!info) return ERROR_FUNCTION_FAILED;
  auto result = std::make_unique<RecordObject>();
  guint count = libmsi_record_get_field_count(info.get());
  result->fields.resize(count + 1);
  for (guint i = 1; i <= count; ++i) {
    GText text(libmsi_record_get_string(info.get(), i));
    if (text && *text) result->fields[i] = Field{Field::Kind::String, 0, text.get()};
  }
  *record = AddObject(std::move(result));
  return *record ? ERROR_SUCCESS : ERROR_FUNCTION_FAILED;
}

UINT MsiViewClose(MSIHANDLE view) {
  auto* object = Find<ViewObject>(view);
  if (!object) return ERROR_INVALID_HANDLE;
  if (object->executed) libmsi_query_close(object->query.get(), nullptr);
  object->executed = false;
  return ERROR_SUCCESS;
}

unsigned long long TableChangeCount(MSIHANDLE database, const std::string& table) {
  auto* db = Find<DatabaseObject>(database);
  if (!db) return 0;
  auto rows = db->state->rowChangesOfTable.find(table);
  return db->state->statementChanges + (rows == db->state->rowChangesOfTable.end() ? 0 : rows->second);
}
