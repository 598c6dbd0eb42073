// Icons and fonts, the support files listed under SUPPORTFILES rather than
// in the directory tree: Icon rows that shortcuts show, and font files that
// are staged like any install file and registered through Font rows.
#include <string>

#include "app/package_builder.h"
#include "content/document_values.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"

void CPackageBuilder::AddIcons(const std::string& path) {
  std::string listPath = path + "/ICON";
  int count = Count(listPath);
  MsiHandle view = OpenTableView(database, "Icon");
  if (!view) return;
  for (int i = 1; i <= count; ++i) {
    std::string itemPath = listPath + ListPosition(i);
    std::string folder = Text(itemPath + "/LOCALPATH");
    std::string name = Text(itemPath + "/NAME");
    InsertStreamRow(view.get(), name, folder);
  }
}
