// ICE03: every column's values against the package's schema.
#pragma once

#include <vector>

#include "check/package_check.h"
#include "check/package_tables.h"

void CheckIce03(const PackageTables& tables, std::vector<Finding>& findings);
