// The Property row writer: one row of the product's properties, keyed by
// the name without blanks; and the list of secure properties.
#pragma once

#include <string>

#include "installer/msi_api.h"

bool InsertPropertyRow(MSIHANDLE view, const std::string& name, const std::string& value);

// Lists a property among those that the installer hands from the wizard to
// the execute sequence of a per-machine install running with raised rights
// (SecureCustomProperties), once: without it such an install would not see
// the property's value.
bool AddSecureCustomProperty(MSIHANDLE database, const std::string& property);
