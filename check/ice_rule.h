// The installer's internal consistency rules that the tables alone decide,
// each under its number. A rule reads the package's tables and adds its
// findings, each with the rule's number in Finding::rule.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "check/package_check.h"
#include "check/package_tables.h"

struct IceRule {
  std::string_view id;         // "ICE03"
  Finding::Severity severity;  // the most severe finding the rule gives
  std::string_view summary;    // one line of what it checks, for --list-rules
  void (*check)(const PackageTables& tables, std::vector<Finding>& findings);
};

// Every rule, ordered by number.
std::span<const IceRule> IceRules();
