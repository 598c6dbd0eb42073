// The installer database functions the rest of the program uses, in the
// narrow-text form of the platform's own interface: 32-bit handles with 0 for
// none, results as unsigned codes with 0 for success. They are implemented
// over libmsi; nothing outside installer/ sees that library.
#pragma once

#include <cstdint>

using MSIHANDLE = std::uint32_t;
using UINT = unsigned int;
using DWORD = std::uint32_t;

constexpr UINT ERROR_SUCCESS = 0;
constexpr UINT ERROR_INVALID_HANDLE = 6;
constexpr UINT ERROR_INVALID_DATA = 13;
constexpr UINT ERROR_OPEN_FAILED = 110;
constexpr UINT ERROR_INVALID_PARAMETER = 87;
constexpr UINT ERROR_MORE_DATA = 234;
constexpr UINT ERROR_NO_MORE_ITEMS = 259;
constexpr UINT ERROR_BAD_QUERY_SYNTAX = 1615;
constexpr UINT ERROR_INVALID_FIELD = 1616;
constexpr UINT ERROR_FUNCTION_FAILED = 1627;
constexpr UINT ERROR_INVALID_TABLE = 1628;
constexpr UINT ERROR_DATATYPE_MISMATCH = 1629;
constexpr UINT ERROR_CREATE_FAILED = 1631;
constexpr UINT ERROR_INVALID_DATATYPE = 1804;

constexpr int MSI_NULL_INTEGER = static_cast<int>(0x80000000u);

// Open modes, passed where the persist path would go, as the platform does.
inline const char* const MSIDBOPEN_READONLY = reinterpret_cast<const char*>(0);
inline const char* const MSIDBOPEN_TRANSACT = reinterpret_cast<const char*>(1);

enum MSIMODIFY : int {
  MSIMODIFY_INSERT = 1,
  MSIMODIFY_UPDATE = 2,
  MSIMODIFY_DELETE = 6,
};

// Summary information value types.
constexpr UINT VT_EMPTY = 0;
constexpr UINT VT_I2 = 2;
constexpr UINT VT_I4 = 3;
constexpr UINT VT_LPSTR = 30;
constexpr UINT VT_FILETIME = 64;

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

// Opens the package at `path`. With MSIDBOPEN_TRANSACT nothing reaches the
// file before MsiDatabaseCommit, and a commit replaces the file whole: the
// new package is written beside it, flushed and renamed over it. A persist
// value that is a path names an output instead: `path` is only read, and
// each commit replaces the output in the same way. A commit that fails
// leaves the file as it was (CommitFailure says why).
UINT MsiOpenDatabaseA(const char* path, const char* persist, MSIHANDLE* database);
UINT MsiDatabaseCommit(MSIHANDLE database);
// A record of the names of the table's primary key columns, in order.
UINT MsiDatabaseGetPrimaryKeysA(MSIHANDLE database, const char* table, MSIHANDLE* record);

// A view on one query. Views opened on "select * from `T`" serve inserts
// without being executed; views with parameter markers are executed with a
// parameter record before fetching.
UINT MsiDatabaseOpenViewA(MSIHANDLE database, const char* query, MSIHANDLE* view);
UINT MsiViewExecute(MSIHANDLE view, MSIHANDLE parameters);
UINT MsiViewFetch(MSIHANDLE view, MSIHANDLE* record);
UINT MsiViewModify(MSIHANDLE view, int mode, MSIHANDLE record);
UINT MsiViewClose(MSIHANDLE view);
// A record of the view's column names (MSICOLINFO_NAMES) or types
// (MSICOLINFO_TYPES: "s72", "L255", "i2", "v0": kind, upper case when
// nullable, then the width).
constexpr int MSICOLINFO_NAMES = 0;
constexpr int MSICOLINFO_TYPES = 1;
UINT MsiViewGetColumnInfo(MSIHANDLE view, int infoType, MSIHANDLE* record);

MSIHANDLE MsiCreateRecord(UINT fieldCount);
UINT MsiRecordSetStringA(MSIHANDLE record, UINT field, const char* value);
UINT MsiRecordSetInteger(MSIHANDLE record, UINT field, int value);
UINT MsiRecordSetStreamA(MSIHANDLE record, UINT field, const char* filePath);
UINT MsiRecordGetStringA(MSIHANDLE record, UINT field, char* buffer, DWORD* length);
int MsiRecordGetInteger(MSIHANDLE record, UINT field);
// The number of fields, field 0 not counted; (UINT)-1 for an invalid handle.
UINT MsiRecordGetFieldCount(MSIHANDLE record);
// Reads the next bytes of a fetched stream field: up to *length into
// buffer, *length set to how many were read (0 at the end). With no buffer,
// *length is set to the bytes left.
UINT MsiRecordReadStream(MSIHANDLE record, UINT field, char* buffer, DWORD* length);

UINT MsiGetSummaryInformationA(MSIHANDLE database, const char* path, UINT updateCount, MSIHANDLE* summary);
UINT MsiSummaryInfoSetPropertyA(MSIHANDLE summary, UINT property, UINT type, int intValue, FILETIME* time,
                                const char* text);
UINT MsiSummaryInfoPersist(MSIHANDLE summary);
// Reads one property: its type, and the integer or the text (as
// MsiRecordGetStringA hands text back: ERROR_MORE_DATA when the buffer is
// short, *length the text's length).
UINT MsiSummaryInfoGetPropertyA(MSIHANDLE summary, UINT property, UINT* type, int* intValue, FILETIME* time,
                                char* buffer, DWORD* length);

UINT MsiCloseHandle(MSIHANDLE handle);
