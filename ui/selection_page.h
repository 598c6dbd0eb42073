// The custom setup page's first look: which part's description it opens
// with.
#pragma once

#include <string>
#include <vector>

// One Feature row as the tree sees it: its parent (empty for a top part),
// its display number and its description.
struct PartRow {
  std::string parent;
  int display;
  std::string description;
};

// The description of the part the tree shows first: the top part with the
// smallest display number that is shown at all; empty when there is none.
std::string FirstPart(const std::vector<PartRow>& parts);
