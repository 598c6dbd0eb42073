// Helpers shared by every table writer, and the three ways the program
// touches a table: inserting rows through an open view, finding a row by key
// to update it or add it, and scanning a table for a row.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "base/glib_owner.h"
#include "base/text.h"
#include "installer/msi_handle.h"

// Removes every blank (character 32); tabs and all else stay. Names become
// keys this way.
std::string& StripSpaces(std::string& text);
std::string StripSpaces(const std::string& text);

// The key that a document's NAME gets in a key column of `limit`
// characters (72, the width of most): the name without blanks when it keeps
// to ASCII, as it always was; otherwise its ASCII form and a hash
// (KeyOfName), so that a Cyrillic or Japanese NAME keys a row the installer
// takes. A key it answers is its own key, so a reference may pass through
// it again.
std::string NameKey(const std::string& name, std::size_t limit = 72);

// The field's text, of any length; empty for a null field or a failed read
// (an invalid handle or field among them). It writes no message: a caller
// that must tell an empty field from a failed read asks for the field
// count or checks the handle itself.
std::string GetRecordString(MSIHANDLE record, UINT field);

// The bytes of a stream field of a fetched row, to be read in pieces and
// sought in (the whole stream is never held in memory); empty for any
// other field.
GRef<GInputStream> OpenRecordStream(MSIHANDLE record, UINT field);

// Adds one row to a two-column stream table (key, bytes): the key is the
// name without blanks, the bytes those of folder + "/" + name.
bool InsertStreamRow(MSIHANDLE view, const std::string& name, const std::string& folder);
// The same with the key as given and the bytes of the file at `path`.
bool InsertStreamRowFromFile(MSIHANDLE view, const std::string& key, const std::string& path);

// Opens a view on all columns of `table` for inserting rows; not executed.
MsiHandle OpenTableView(MSIHANDLE database, const std::string& table);

// Writes a record through an insert view: the record is created with one
// field per column, `fill` sets the fields, and the insert's result is left
// to the database's rules (a taken key keeps the first row). Answers
// whether the row was written.
bool InsertRow(MSIHANDLE view, UINT fieldCount, const std::function<void(MSIHANDLE record)>& fill);

// Find by key, then update or add. `query` selects all columns of one table
// with a parameter marker per key column; `keys` are the values, passed as
// parameters. onFound gets the view and the fetched row; onMissing the view.
void FindOrAdd(MSIHANDLE database, const std::string& query, const std::vector<std::string>& keys,
               const std::function<void(MSIHANDLE view, MSIHANDLE record)>& onFound,
               const std::function<void(MSIHANDLE view)>& onMissing);

// Find by key only: onFound gets the view and the fetched row (to read or
// update it); nothing is added when there is none. Answers whether a row
// was found.
bool FindByKey(MSIHANDLE database, const std::string& query, const std::vector<std::string>& keys,
               const std::function<void(MSIHANDLE view, MSIHANDLE record)>& onFound);

// A number that grows whenever `table` may have changed in the open
// database: a row written through a view, or any statement but a SELECT.
unsigned long long TableChangeCount(MSIHANDLE database, const std::string& table);

// Scans all rows of `table` in the database's order until `visit` answers
// true for one; answers whether one did.
bool ScanTable(MSIHANDLE database, const std::string& table, const std::function<bool(MSIHANDLE record)>& visit);

// The text of column `resultField` of the first row whose column
// `compareField` equals `sought` without regard to case; empty when none.
std::string FindRowCaseBlind(MSIHANDLE database, const std::string& table, UINT compareField, const std::string& sought,
                             UINT resultField);
