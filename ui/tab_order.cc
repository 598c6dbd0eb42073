// The tab order of a custom dialog, and its Control_Next links.
#include "ui/tab_order.h"

#include <algorithm>

#include "installer/record_helpers.h"

namespace {

// The frame's controls (see AddDialogChrome).
const char* const kFrameControls[] = {"Header", "Description", "BannerBitmap", "Cancel",
                                      "Back",   "Next",        "BottomLine",   "BannerLine"};

// Record fields count from 1 in the table's column order, so this number holds only while the
// query selects every column.
constexpr UINT kControlNextField = 11;

}  // namespace

std::vector<TabLink> TabOrderLinks(const std::vector<std::string>& inputs) {
  std::vector<std::string> loop{"Next", "Cancel"};
  for (const std::string& input : inputs) {
    if (input.empty() || std::find(loop.begin(), loop.end(), input) != loop.end()) continue;
    // Back joins the loop after the inputs, so an input of that name passes the check above and is
    // stopped here.
    if (std::find(std::begin(kFrameControls), std::end(kFrameControls), input) != std::end(kFrameControls)) continue;
    loop.push_back(input);
  }
  loop.push_back("Back");
  std::vector<TabLink> links;
  // The modulo closes the loop: without inputs, Back at index 2 gets loop[3 % 3], which is Next.
  for (std::size_t i = 0; i < loop.size(); ++i) links.push_back({loop[i], loop[(i + 1) % loop.size()]});
  return links;
}

bool LinkTabOrder(MSIHANDLE database, const std::string& dialog, const std::vector<std::string>& inputs) {
  const std::string key = StripSpaces(dialog);
  const std::string query = "select * from `Control` where `Dialog_` = ? and `Control` = ?";
  // Stays false when no Back row is found; the dialog is then left alone and counts as success.
  bool ours = false;
  FindByKey(database, query, {key, "Back"},
            [&](MSIHANDLE, MSIHANDLE record) { ours = GetRecordString(record, kControlNextField).empty(); });
  if (!ours) return true;
  bool written = true;
  for (const TabLink& link : TabOrderLinks(inputs))
    FindByKey(database, query, {key, link.control}, [&](MSIHANDLE view, MSIHANDLE record) {
      MsiRecordSetStringA(record, kControlNextField, link.next.c_str());
      // The update stands before the &&, so rows after a failed one are still written while the
      // result stays false.
      written = MsiViewModify(view, MSIMODIFY_UPDATE, record) == ERROR_SUCCESS && written;
    });
  return written;
}
