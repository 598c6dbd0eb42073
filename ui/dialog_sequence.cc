// The chain of wizard pages (ChainLinks) and its two builder operations,
// LinkDialogSequence and SetControlEvent.
#include "ui/dialog_sequence.h"

#include "base/text.h"
#include "builder/package_builder.h"
#include "content/document_values.h"
#include "installer/record_helpers.h"
#include "ui/dialog_pages.h"
#include "ui/dialog_rows.h"

const char* const kListableDialogs[4] = {"WelcomeDlg", "LicenseAgreementDlg", "BrowseDlg", "SetupTypeDlg"};

namespace {

constexpr char kLastPage[] = "VerifyReadyDlg";

class ChainWriter {
 public:
  explicit ChainWriter(std::vector<EventLink>& links) : links_(links) {}

  void Link(const std::string& page) {
    if (!previous_.empty()) {
      links_.push_back({previous_, "Next", page});
      links_.push_back({page, "Back", previous_});
      links_.push_back({page, "Next", kLastPage});
    }
    previous_ = page;
  }

 private:
  std::vector<EventLink>& links_;
  std::string previous_;
};

}  // namespace

std::vector<EventLink> ChainLinks(const std::set<std::string>& listed, const std::vector<std::string>& customDialogs) {
  std::vector<EventLink> links;
  ChainWriter chain(links);
  if (listed.contains("WelcomeDlg")) {
    links.push_back({"WelcomeDlg", "Next", kLastPage});
    chain.Link("WelcomeDlg");
  }
  for (const char* page : {"LicenseAgreementDlg", "BrowseDlg"})
    if (listed.contains(page)) chain.Link(page);
  // A custom dialog without a name has no Dialog row to lead to.
  for (const std::string& page : customDialogs)
    if (!StripSpaces(page).empty()) chain.Link(page);
  if (listed.contains("SetupTypeDlg")) chain.Link("SetupTypeDlg");
  return links;
}

void CPackageBuilder::LinkDialogSequence(const std::string& path) {
  // The NAME's whole text must equal the dialog's name, with case: a name
  // with a blank around it lists nothing.
  std::set<std::string> listed;
  for (const char* dialog : kListableDialogs)
    if (!Text(path + "/NAME[.=\"" + dialog + "\"]").empty()) listed.insert(dialog);
  // Custom dialogs are pages of the chain whether listed or not.
  // A dialog whose controls take more than one page is that many pages of
  // the chain, in their order.
  std::vector<std::string> customDialogs;
  ForEachElement("/KALVENSTOKE/UI/DIALOG", [&](const std::string& dialogPath) {
    for (const std::string& page : PageKeys(LayOutDialog(*this, dialogPath))) customDialogs.push_back(page);
  });
  for (const EventLink& link : ChainLinks(listed, customDialogs))
    SetControlEvent(link.dialog, link.control, "NewDialog", link.target);
}

void CPackageBuilder::SetControlEvent(const std::string& dialog, const std::string& control, const std::string& event,
                                      const std::string& argument) {
  bool written = true;
  FindOrAdd(
      database(), "select * from `ControlEvent` where `Dialog_` = ? and `Control_` = ? and `Event` = ?",
      {StripSpaces(dialog), control, event},
      [&](MSIHANDLE view, MSIHANDLE record) {
        // The condition is carried over whole, however long.
        std::string condition = GetRecordString(record, 5);
        int ordering = MsiRecordGetInteger(record, 6);
        written = MsiViewModify(view, MSIMODIFY_DELETE, record) == ERROR_SUCCESS &&
                  InsertControlEventRow(view, dialog, control, event, argument, condition, ordering);
      },
      [&](MSIHANDLE view) { written = InsertControlEventRow(view, dialog, control, event, argument, "1", 1); });
  if (!written)
    ReportFailure(Concatenate({paths_.packagePath, ": cannot write the ", event, " event of ", dialog, "/", control}));
}
