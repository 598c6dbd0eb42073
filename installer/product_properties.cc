// The Property row writer.
#include "installer/product_properties.h"

#include "installer/record_helpers.h"

void InsertPropertyRow(MSIHANDLE view, const std::string& name, const std::string& value) {
  InsertRow(view, 2, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, StripSpaces(name).c_str());
    MsiRecordSetStringA(record, 2, value.c_str());
  });
}
