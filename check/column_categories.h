// The kinds of text a column may hold (a column's Category in the
// _Validation table) and the test of a value against its kind.
#pragma once

#include <string>
#include <string_view>

// Whether the validation knows the category.
bool IsKnownCategory(std::string_view category);

// What is wrong with `value` as text of `category`, in the installer's words
// ("Invalid identifier"), or empty when it is sound. An empty value is
// sound: whether a column may be empty is the Nullable column's concern.
std::string CategoryFault(std::string_view category, std::string_view value);

// major.minor.build.revision, each field a number up to 65535.
bool IsVersionText(std::string_view text);
