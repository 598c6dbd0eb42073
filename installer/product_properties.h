// The Property row writer: one row of the product's properties, keyed by
// the name without blanks.
#pragma once

#include <string>

#include "installer/msi_api.h"

void InsertPropertyRow(MSIHANDLE view, const std::string& name, const std::string& value);
