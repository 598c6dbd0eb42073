// The cabinet that a Media row names, listed for the package check: a
// stream of the package ("#name") or a file beside it, its entries' names
// from its headers, and what is damaged in its data blocks, read through to
// the last one.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "check/cabinet_data.h"
#include "installer/msi_api.h"

struct MediaCabinet {
  enum class Found {
    kListed,
    kAbsent,     // no such stream, or a file beside the package that cannot be read as a cabinet
    kNoCabinet,  // a stream that holds no cabinet
  };
  Found found = Found::kAbsent;
  // For a cabinet not listed, the finding's text.
  std::string problem;
  std::set<std::string> names;
  std::vector<CabinetDamage> damage;
  // What each finding of damage starts with: where the cabinet lies.
  std::string damageLead;
};

// The cabinet of a Media row's Cabinet column `cabinet` (not empty, not
// "#"); one beside the package lies in `packageFolder`, where the installer
// looks for it.
MediaCabinet ListMediaCabinet(MSIHANDLE database, const std::string& packageFolder, const std::string& cabinet);
