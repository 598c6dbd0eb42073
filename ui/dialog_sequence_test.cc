/*
 * Checks how ChainLinks turns a set of listed dialogs and a list of custom ones into Back and Next
 * links. The first test compares the raw link list, order included. The table-driven test compares
 * only where each button ends up: Linked replays the links over starting targets, so a later link
 * for the same button replaces an earlier one. The last test covers custom dialogs with an empty
 * name.
 */
#include "ui/dialog_sequence.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(DialogSequence, AllFourStandardDialogsAndTwoCustomOnesAreLinkedInOrder) {
  // A std::set iterates by name, BrowseDlg first, so the order expected below, with WelcomeDlg
  // first, cannot come from the set.
  std::set<std::string> listed = {"SetupTypeDlg", "BrowseDlg", "WelcomeDlg", "LicenseAgreementDlg"};
  // Each page's Next leads to VerifyReadyDlg first and is then sent on to the page that follows;
  // for SetupTypeDlg, the last page, the first target stands.
  const std::vector<EventLink> expected = {
      {"WelcomeDlg", "Next", "VerifyReadyDlg"},
      {"WelcomeDlg", "Next", "LicenseAgreementDlg"},
      {"LicenseAgreementDlg", "Back", "WelcomeDlg"},
      {"LicenseAgreementDlg", "Next", "VerifyReadyDlg"},
      {"LicenseAgreementDlg", "Next", "BrowseDlg"},
      {"BrowseDlg", "Back", "LicenseAgreementDlg"},
      {"BrowseDlg", "Next", "VerifyReadyDlg"},
      {"BrowseDlg", "Next", "A"},
      {"A", "Back", "BrowseDlg"},
      {"A", "Next", "VerifyReadyDlg"},
      {"A", "Next", "B"},
      {"B", "Back", "A"},
      {"B", "Next", "VerifyReadyDlg"},
      {"B", "Next", "SetupTypeDlg"},
      {"SetupTypeDlg", "Back", "B"},
      {"SetupTypeDlg", "Next", "VerifyReadyDlg"},
  };
  EXPECT_EQ(ChainLinks(listed, {"A", "B"}), expected);
}

// The Back and Next targets after the chain is linked, starting from the
// template's events ("template") and custom dialogs that lead back to
// WelcomeDlg and on to VerifyReadyDlg.
using Targets = std::map<std::string, std::pair<std::string, std::string>>;

Targets Linked(const std::set<std::string>& listed, const std::vector<std::string>& custom) {
  Targets targets;
  // A dialog that no link touches keeps "template", so the comparison also catches a link that
  // should not exist.
  for (const char* dialog : kListableDialogs) targets[dialog] = {"template", "template"};
  for (const std::string& dialog : custom) targets[dialog] = {"WelcomeDlg", "VerifyReadyDlg"};
  // A link from a dialog not seeded above adds a key of its own, which makes the maps unequal.
  for (const EventLink& link : ChainLinks(listed, custom))
    (link.control == "Back" ? targets[link.dialog].first : targets[link.dialog].second) = link.target;
  return targets;
}

TEST(DialogSequence, EachSelectionGivesItsChain) {
  const Targets untouched = Linked({}, {});
  // Starts from a copy of the untouched targets, so a case names only the dialogs that differ;
  // custom ones, absent from that map, are added.
  auto with = [&](Targets changes) {
    Targets targets = untouched;
    for (auto& [dialog, backAndNext] : changes) targets[dialog] = backAndNext;
    return targets;
  };
  const struct {
    std::set<std::string> listed;
    std::vector<std::string> custom;
    Targets expected;
  } cases[] = {
      {{}, {}, untouched},
      {{}, {"A", "B"}, with({{"A", {"WelcomeDlg", "B"}}, {"B", {"A", "VerifyReadyDlg"}}})},
      {{"WelcomeDlg"}, {}, with({{"WelcomeDlg", {"template", "VerifyReadyDlg"}}})},
      {{"WelcomeDlg"}, {"A"}, with({{"WelcomeDlg", {"template", "A"}}, {"A", {"WelcomeDlg", "VerifyReadyDlg"}}})},
      {{"LicenseAgreementDlg", "SetupTypeDlg"},
       {},
       with({{"LicenseAgreementDlg", {"template", "SetupTypeDlg"}},
             {"SetupTypeDlg", {"LicenseAgreementDlg", "VerifyReadyDlg"}}})},
      {{"LicenseAgreementDlg"},
       {"A"},
       with({{"LicenseAgreementDlg", {"template", "A"}}, {"A", {"LicenseAgreementDlg", "VerifyReadyDlg"}}})},
      // A single page that is not WelcomeDlg is never linked.
      {{"BrowseDlg"}, {}, untouched},
      {{"SetupTypeDlg"}, {}, untouched},
      // The sample's chain.
      {{"WelcomeDlg", "LicenseAgreementDlg", "BrowseDlg", "SetupTypeDlg"},
       {"UserDetails"},
       with({{"WelcomeDlg", {"template", "LicenseAgreementDlg"}},
             {"LicenseAgreementDlg", {"WelcomeDlg", "BrowseDlg"}},
             {"BrowseDlg", {"LicenseAgreementDlg", "UserDetails"}},
             {"UserDetails", {"BrowseDlg", "SetupTypeDlg"}},
             {"SetupTypeDlg", {"UserDetails", "VerifyReadyDlg"}}})},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& dialog : c.listed) label += dialog + " ";
    for (const auto& dialog : c.custom) label += "+" + dialog + " ";
    EXPECT_EQ(Linked(c.listed, c.custom), c.expected) << label;
  }
}

TEST(DialogSequence, ACustomDialogWithoutNameIsNoPage) {
  // It has no Dialog row: a Next button leading to it would end the wizard
  // with an error.
  EXPECT_EQ(ChainLinks({"WelcomeDlg"}, {"", "B"}), ChainLinks({"WelcomeDlg"}, {"B"}));
  // Without the empty name A is the only page, and a lone page other than WelcomeDlg gets no
  // links.
  EXPECT_EQ(ChainLinks({}, {"A", ""}), (std::vector<EventLink>{}));
}

}  // namespace
