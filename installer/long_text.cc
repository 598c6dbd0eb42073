// AllowLongText: the copies that give a long text as many references as the
// high half of its length.
#include "installer/long_text.h"

#include <algorithm>

#include "installer/code_pages.h"
#include "installer/handle_table.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"

using namespace installer;

namespace {

constexpr char kCopyTable[] = "LongTextCopy";

bool TableExists(MSIHANDLE database) {
  MsiHandle view;
  return MsiDatabaseOpenViewA(database, "select * from `LongTextCopy`", view.out()) == ERROR_SUCCESS;
}

// The next free number of the table's key.
int NextCopyNumber(MSIHANDLE database) {
  int next = 1;
  ScanTable(database, kCopyTable, [&](MSIHANDLE row) {
    next = std::max(next, MsiRecordGetInteger(row, 1) + 1);
    return false;
  });
  return next;
}

}  // namespace

bool AllowLongText(MSIHANDLE database, const std::string& text, std::string* reason) {
  auto* object = Find<DatabaseObject>(database);
  if (!object) {
    *reason = "the package is not open";
    return false;
  }
  DatabaseState& state = *object->state;
  std::string converted;
  if (!ToCodePage(state.codePage, text, &converted)) {
    *reason = "the package's code page (" + CodePageName(state.codePage) + ") cannot hold it";
    return false;
  }
  if (converted.size() <= kMaxTableStringBytes) return true;
  if (converted.size() > kMaxLongTextBytes) {
    *reason = "it is " + std::to_string(converted.size()) + " bytes long, more than the " +
              std::to_string(kMaxLongTextBytes) + " that a text of a package can hold";
    return false;
  }
  if (state.longTexts.count(text)) return true;
  state.longTexts.insert(text);

  if (!TableExists(database)) {
    MsiHandle create;
    if (MsiDatabaseOpenViewA(database,
                             "CREATE TABLE `LongTextCopy` (`Copy` SHORT NOT NULL, `Text` LONGCHAR "
                             "PRIMARY KEY `Copy`)",
                             create.out()) != ERROR_SUCCESS ||
        MsiViewExecute(create.get(), 0) != ERROR_SUCCESS) {
      *reason = "the table of its copies cannot be made";
      return false;
    }
  }
  const unsigned long long references = converted.size() >> 16;
  int number = NextCopyNumber(database);
  MsiHandle view = OpenTableView(database, kCopyTable);
  for (unsigned long long copy = 1; copy < references; ++copy, ++number) {
    if (!view || !InsertRow(view.get(), 2, [&](MSIHANDLE record) {
          MsiRecordSetInteger(record, 1, number);
          MsiRecordSetStringA(record, 2, text.c_str());
        })) {
      *reason = "its copies cannot be written";
      return false;
    }
  }
  return true;
}
