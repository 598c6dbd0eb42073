// The consistency rules, one function each, grouped in files by what they
// read: components, files, features, dialogs, properties, sequences, the
// registry, shortcuts and the tables themselves.
#pragma once

#include <vector>

#include "check/package_check.h"
#include "check/package_tables.h"

// Gives every rule the same signature: it reads the package's tables through a const reference,
// returns nothing, and appends what it finds to the caller's list, so several rules can fill one
// list in turn. The .cc files write the signature out in full, so a change here has to be made
// there as well; a definition with other parameter types would be a separate overload, and a call
// through this header would fail to link.
#define KALVENSTOKE_ICE_RULE(name) void name(const PackageTables& tables, std::vector<Finding>& findings)

// check/ice_tables.cc
KALVENSTOKE_ICE_RULE(CheckIce06);
KALVENSTOKE_ICE_RULE(CheckIce32);
KALVENSTOKE_ICE_RULE(CheckIce45);
KALVENSTOKE_ICE_RULE(CheckIce48);
KALVENSTOKE_ICE_RULE(CheckIce71);
// check/ice_components.cc
KALVENSTOKE_ICE_RULE(CheckIce08);
KALVENSTOKE_ICE_RULE(CheckIce09);
KALVENSTOKE_ICE_RULE(CheckIce18);
KALVENSTOKE_ICE_RULE(CheckIce19);
KALVENSTOKE_ICE_RULE(CheckIce21);
KALVENSTOKE_ICE_RULE(CheckIce38);
KALVENSTOKE_ICE_RULE(CheckIce57);
KALVENSTOKE_ICE_RULE(CheckIce64);
KALVENSTOKE_ICE_RULE(CheckIce80);
// check/ice_files.cc
KALVENSTOKE_ICE_RULE(CheckIce07);
KALVENSTOKE_ICE_RULE(CheckIce30);
KALVENSTOKE_ICE_RULE(CheckIce35);
KALVENSTOKE_ICE_RULE(CheckIce91);
// check/ice_features.cc
KALVENSTOKE_ICE_RULE(CheckIce47);
// check/ice_dialogs.cc
KALVENSTOKE_ICE_RULE(CheckIce17);
KALVENSTOKE_ICE_RULE(CheckIce20);
KALVENSTOKE_ICE_RULE(CheckIce31);
KALVENSTOKE_ICE_RULE(CheckIce34);
KALVENSTOKE_ICE_RULE(CheckIce44);
// check/ice_properties.cc
KALVENSTOKE_ICE_RULE(CheckIce24);
KALVENSTOKE_ICE_RULE(CheckIce40);
KALVENSTOKE_ICE_RULE(CheckIce46);
KALVENSTOKE_ICE_RULE(CheckIce52);
KALVENSTOKE_ICE_RULE(CheckIce61);
KALVENSTOKE_ICE_RULE(CheckIce99);
// check/ice_sequences.cc
KALVENSTOKE_ICE_RULE(CheckIce12);
KALVENSTOKE_ICE_RULE(CheckIce27);
KALVENSTOKE_ICE_RULE(CheckIce63);
KALVENSTOKE_ICE_RULE(CheckIce68);
KALVENSTOKE_ICE_RULE(CheckIce82);
// check/ice_registry.cc
KALVENSTOKE_ICE_RULE(CheckIce15);
KALVENSTOKE_ICE_RULE(CheckIce33);
KALVENSTOKE_ICE_RULE(CheckIce65);
KALVENSTOKE_ICE_RULE(CheckIce70);
// check/ice_shortcuts.cc
KALVENSTOKE_ICE_RULE(CheckIce43);
KALVENSTOKE_ICE_RULE(CheckIce50);
KALVENSTOKE_ICE_RULE(CheckIce59);
KALVENSTOKE_ICE_RULE(CheckIce67);
KALVENSTOKE_ICE_RULE(CheckIce69);
// The macro is undefined after the last declaration so that it does not reach the files that
// include this header.
KALVENSTOKE_ICE_RULE(CheckIce90);

#undef KALVENSTOKE_ICE_RULE
