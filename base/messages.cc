// Messages on standard error.
#include "base/messages.h"

#include <cstdio>

// Prints prefixed messages to standard error; a detail that is not empty follows without the
// prefix.
void ShowMessage(const std::string& text) { std::fprintf(stderr, "Kalvenstoke: %s\n", text.c_str()); }

void ShowMessage(const std::string& text, const std::string& detail) {
  ShowMessage(text);
  if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());
}
