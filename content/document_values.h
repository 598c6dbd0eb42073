// How the steps read the document's decimal numbers.
#pragma once

#include <climits>
#include <cstdlib>
#include <string>

// A decimal number read as the C library reads one: leading white space, an
// optional sign, digits up to the first other character; 0 without digits.
// Values beyond an int are held at its bounds.
inline int DecimalValue(const std::string& text) {
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}
