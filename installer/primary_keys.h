// The names of a table's key columns, as libmsi answers them.
#pragma once

#include <libmsi.h>

#include "base/glib_owner.h"

namespace installer {

// A record of the table's key column names, or none when libmsi fails. On
// failure libmsi hands back whatever its record pointer held (it is never
// set): only the error tells, so that pointer is neither used nor released.
GRef<LibmsiRecord> ReadPrimaryKeys(LibmsiDatabase* db, const char* table);

}  // namespace installer
