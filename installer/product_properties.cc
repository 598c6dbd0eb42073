// The Property row writer and the list of secure properties.
#include "installer/product_properties.h"

#include "installer/record_helpers.h"

bool InsertPropertyRow(MSIHANDLE view, const std::string& name, const std::string& value) {
  return InsertRow(view, 2, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, StripSpaces(name).c_str());
    MsiRecordSetStringA(record, 2, value.c_str());
  });
}

bool AddSecureCustomProperty(MSIHANDLE database, const std::string& property) {
  constexpr const char* kList = "SecureCustomProperties";
  bool written = true;
  FindOrAdd(
      database, "select * from `Property` where `Property` = ?", {kList},
      [&](MSIHANDLE view, MSIHANDLE record) {
        const std::string list = GetRecordString(record, 2);
        // The semicolons around both texts let only whole entries match: in "ABC;DEF" the entry
        // "DEF" is found, but "BC" is not.
        if ((";" + list + ";").find(";" + property + ";") != std::string::npos) return;
        // An empty list takes the property alone, so that no semicolon leads: "A" and then "B"
        // give "A;B".
        MsiRecordSetStringA(record, 2, (list.empty() ? property : list + ";" + property).c_str());
        // The update needs the view that fetched this record, which FindOrAdd keeps open during
        // the callback.
        written = MsiViewModify(view, MSIMODIFY_UPDATE, record) == ERROR_SUCCESS;
      },
      [&](MSIHANDLE view) { written = InsertPropertyRow(view, kList, property); });
  return written;
}
