// A look at a package's compound file before libmsi reads it: libmsi walks
// the file's streams without checking what the storage library answers, so
// a damaged file (a stream without a name) crashes it instead of failing.
#pragma once

#include <string>

#include "base/result.h"

// Whether every stream of the file's top storage can be opened and has a
// name; fails with the reason when not.
Status CheckStorageStreams(const std::string& path);
