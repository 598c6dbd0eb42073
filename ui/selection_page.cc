// The custom setup page's first look: ShowFirstPartDescription and the
// choice of the part whose description it shows (FirstPart).
#include "ui/selection_page.h"

#include <climits>

#include "builder/package_builder.h"
#include "installer/record_helpers.h"

namespace {

// A feature's description is shown as it is written; in a Text control's
// formatted text its brackets would name properties.
std::string FormattedLiterally(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '[')
      out += "[\\[]";
    else if (c == ']')
      out += "[\\]]";
    else if (c == '{')
      out += "[\\{]";
    else if (c == '}')
      out += "[\\}]";
    else
      out += c;
  }
  return out;
}

}  // namespace

std::string FirstPart(const std::vector<PartRow>& parts) {
  const PartRow* first = nullptr;
  for (const PartRow& part : parts) {
    // Display 0 hides a part and its children; the tree puts the smallest
    // display number among the top parts at its head.
    if (!part.parent.empty() || part.display <= 0) continue;
    if (!first || part.display < first->display) first = &part;
  }
  return first ? first->description : "";
}

void CPackageBuilder::ShowFirstPartDescription() {
  std::vector<PartRow> parts;
  ScanTable(database(), "Feature", [&](MSIHANDLE record) {
    int display = MsiRecordGetInteger(record, 5);
    std::string parent = GetRecordString(record, 2);
    // A parent naming the feature itself marks a top part too.
    if (parent == GetRecordString(record, 1)) parent.clear();
    parts.push_back({parent, display == MSI_NULL_INTEGER ? 0 : display, GetRecordString(record, 4)});
    return false;
  });
  std::string description = FirstPart(parts);
  if (description.empty()) return;
  FindByKey(database(), "select * from `Control` where `Dialog_` = ? and `Control` = ?",
            {"CustomizeDlg", "ItemDescription"}, [&](MSIHANDLE view, MSIHANDLE record) {
              MsiRecordSetStringA(record, 10, FormattedLiterally(description).c_str());
              if (MsiViewModify(view, MSIMODIFY_UPDATE, record) != ERROR_SUCCESS)
                ReportFailure(paths_.packagePath + ": cannot write the custom setup page's first description");
            });
}
