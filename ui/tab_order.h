// The tab order of a custom dialog: where the keyboard focus goes from each
// control when the user presses Tab. The installer moves the focus only
// along the Control_Next links, which must form one closed loop, so a
// control outside the loop cannot be reached from the keyboard.
#pragma once

#include <string>
#include <vector>

#include "installer/msi_api.h"

struct TabLink {
  std::string control;
  std::string next;
  bool operator==(const TabLink&) const = default;
};

// The loop of a dialog whose own input controls (their Control keys, in
// document order) sit in the wizard's frame: Next, Cancel, the inputs, Back
// and round to Next, as on the template's pages. A key named twice, or
// named like a frame control, has no row of its own and is left out.
std::vector<TabLink> TabOrderLinks(const std::vector<std::string>& inputs);

// Writes those links into the Control_Next column of the dialog's rows. A
// dialog whose Back button has a link already keeps its order: its frame is
// a template page's, or an earlier dialog's of the same name.
bool LinkTabOrder(MSIHANDLE database, const std::string& dialog, const std::vector<std::string>& inputs);
