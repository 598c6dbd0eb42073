// The names of a table's key columns (primary_keys.h).
#include "installer/primary_keys.h"

namespace installer {

GRef<LibmsiRecord> ReadPrimaryKeys(LibmsiDatabase* db, const char* table) {
  GErrorHolder error;
  LibmsiRecord* answered = libmsi_database_get_primary_keys(db, table, error.out());
  if (error) return nullptr;
  return GRef<LibmsiRecord>(answered);
}

}  // namespace installer
