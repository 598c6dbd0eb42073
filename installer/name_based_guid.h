// Identifiers that the build derives itself: the same name always gives the
// same identifier, and different names give different ones.
#pragma once

#include <string>

// A name-based identifier (UUID version 5, SHA-1) in the installer's form,
// upper case in braces.
std::string NameBasedGuid(const std::string& name);
