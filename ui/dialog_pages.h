// A custom dialog laid out on its pages: each CONTROL element read from the
// document, planned and placed, and how many pages the controls take. The
// dialog loop writes the rows from it and the dialog chain takes the pages'
// keys from it, so both see the same pages.
#pragma once

#include <string>
#include <vector>

#include "builder/package_builder.h"
#include "ui/control_layout.h"

// The part of a custom dialog's page that its frame leaves free: below the
// banner, above the bottom line, clear of the buttons.
PageArea FramePageArea();

struct PlacedControl {
  std::string path;  // the CONTROL element
  ControlEntry entry;
  ControlPlan plan;
  Placement at;
};

struct DialogLayout {
  std::string name;  // the dialog's NAME
  std::string key;   // its Dialog key, the first page's
  std::vector<PlacedControl> controls;
  int pages = 1;
};

DialogLayout LayOutDialog(const CPackageBuilder& builder, const std::string& dialogPath);

// The Dialog keys of its pages, first to last.
std::vector<std::string> PageKeys(const DialogLayout& layout);
