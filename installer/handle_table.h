// The objects behind installer handles. A handle is a 32-bit number that
// names one object of the table; 0 names none. Closing a handle destroys its
// object, and numbers are never reused within a process, so a stale handle
// fails as invalid instead of reaching another object.
#pragma once

#include <libmsi.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "base/glib_owner.h"
#include "installer/msi_api.h"
#include "installer/streamed_streams.h"
#include "installer/work_folder.h"

namespace installer {

// One field of a record. A stream field keeps the path of the file whose
// bytes it stands for; the bytes are read when the row is written.
struct Field {
  enum class Kind { Null, Integer, String, Stream };
  Kind kind = Kind::Null;
  int number = 0;
  std::string text;  // the string, or the stream's file path
};

struct Column {
  std::string name;
  char type = 's';  // 's' text, 'i' integer, 'v' stream
};

// What a database and the views and summaries opened on it share.
struct DatabaseState {
  // The first text refused because the package cannot store it, and why.
  std::string unstorableText;
  std::string unstorableReason;
  // The code page of the tables' strings and the summary texts
  // (installer/code_pages.h).
  unsigned codePage = 1252;
  // Rows of the stream table given from files: their bytes are added by
  // every commit, in pieces (see streamed_streams.h).
  std::vector<StreamFromFile> streamsFromFiles;
  // How often each table was written through a view's rows, and how often
  // a statement that may write any table (INSERT, UPDATE, DELETE, ...) ran:
  // lookups that keep an index of a table know from these when it changed.
  std::map<std::string, unsigned long long> rowChangesOfTable;
  unsigned long long statementChanges = 0;
  // Texts past kMaxTableStringBytes that AllowLongText gave the references
  // that make them readable (installer/long_text.h).
  std::set<std::string> longTexts;
};

struct DatabaseObject {
  GRef<LibmsiDatabase> db;
  std::shared_ptr<DatabaseState> state = std::make_shared<DatabaseState>();
  std::string path;           // the database read
  std::string outputPath;     // the file a commit replaces; empty when read-only
  WorkFolder workFolder;      // beside the output, holding what a commit writes
  std::string persistPath;    // where libmsi commits to, inside the work folder
  std::string commitFailure;  // why the last commit failed, or empty
  ~DatabaseObject();          // the database first, then its work folder
};

struct ViewObject {
  GRef<LibmsiDatabase> db;  // own reference, so views may outlive their database handle
  GRef<LibmsiQuery> query;
  std::shared_ptr<DatabaseState> state;
  std::string table;
  std::vector<Column> columns;    // in the table's order, numbered from 1 by fields
  std::vector<std::size_t> keys;  // 1-based field numbers of the primary key columns
  bool executed = false;
  bool isQuery = false;  // a SELECT, which changes no table
  // The INSERT statement that the view's last inserted row ran, parsed once
  // and run again for each row that sets the same columns: parsing it
  // anew took a good part of every insert.
  struct Parsed {
    std::string sql;
    GRef<LibmsiQuery> query;
  } insert;
};

struct RecordObject {
  std::vector<Field> fields;  // [0] is the platform's format field
  // For a fetched record: the row as it was read, so that updates and
  // deletes can find it again by its original key.
  bool fetched = false;
  std::vector<Field> original;
  // A fetched row with stream columns keeps libmsi's record, from which
  // MsiRecordReadStream reads; each stream read so far, with the position
  // reached.
  std::shared_ptr<LibmsiRecord> source;
  std::map<UINT, std::pair<std::string, std::size_t>> streams;
};

struct SummaryObject {
  GRef<LibmsiSummaryInfo> info;
  std::shared_ptr<DatabaseState> state;
};

using Object = std::variant<std::unique_ptr<DatabaseObject>, std::unique_ptr<ViewObject>, std::unique_ptr<RecordObject>,
                            std::unique_ptr<SummaryObject>>;

MSIHANDLE AddObject(Object object);
bool RemoveObject(MSIHANDLE handle);

template <typename T>
T* Find(MSIHANDLE handle);

// The longest string, in bytes of the package's code page, that a table
// cell holds. libmsi writes a longer string's length across two entries of
// the string pool but reads the high half back from the wrong one, so the
// package it writes cannot be loaded again (by libmsi or by tools built on
// it) once a string reaches 128 KiB, or 64 KiB when used more than once;
// AllowLongText (installer/long_text.h) makes one text longer than that
// readable.
constexpr std::size_t kMaxTableStringBytes = 0xFFFF;

// Whether a table of a package in that code page can store the UTF-8 text;
// the failure says why not (the code page cannot hold it, or it is too
// long). libmsi stores every string in the package's code page, and a
// string it cannot convert is lost or breaks the commit, so such text never
// reaches it.
Status CheckStorableInTable(const std::string& text, unsigned codePage);

// Takes the code page that an opened database declares.
void ReadDatabaseCodePage(DatabaseObject& object);

// Keeps the first text a database refused, with the reason.
void RememberUnstorable(DatabaseState* state, const std::string& text, const std::string& reason);

// Silences the libraries' own warnings on standard error: our users see one
// line per failure, written by us.
void QuietLibraryLogging();

}  // namespace installer
