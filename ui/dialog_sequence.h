// The chain of wizard pages: which standard dialogs the document lists and
// the custom dialogs, in their fixed order, each page's Next leading to the
// page after it and that page's Back leading back, the last page's Next to
// VerifyReadyDlg.
#pragma once

#include <set>
#include <string>
#include <vector>

// The standard dialogs a document can list, each with its place in the
// chain: WelcomeDlg, LicenseAgreementDlg, BrowseDlg come first, then the
// custom dialogs, then SetupTypeDlg.
extern const char* const kListableDialogs[4];

// One NewDialog event pointed at a new target.
struct EventLink {
  std::string dialog;
  std::string control;  // "Back" or "Next"
  std::string target;
  bool operator==(const EventLink&) const = default;
};

// The rewiring, in the order it is done. A first page is linked only
// forward by the page after it (its Back stays, and so does its Next until
// a second page comes), except WelcomeDlg, whose Next leads to
// VerifyReadyDlg from the moment it is listed. A custom dialog without a
// name is no page.
std::vector<EventLink> ChainLinks(const std::set<std::string>& listed, const std::vector<std::string>& customDialogs);
