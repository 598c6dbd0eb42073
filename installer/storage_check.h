// A look at a package's compound file before libmsi reads it: libmsi walks
// the file's streams without checking what the storage library answers, so
// a damaged file (a stream without a name) crashes it instead of failing.
#pragma once

#include <string>

// Whether every stream of the file's top storage can be opened and has a
// name; false with the reason when not.
bool StorageStreamsReadable(const std::string& path, std::string* reason);
