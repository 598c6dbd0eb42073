// Limits that a run takes from its environment.
#include "base/cabinet_limits.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

Result<unsigned long long> ByteLimitFromEnvironment(const char* variable, unsigned long long most) {
  const char* text = std::getenv(variable);
  if (!text || !*text) return most;
  char* end = nullptr;
  // strtoull does not clear errno on success, so an old ERANGE would fail a good value.
  errno = 0;
  unsigned long long bytes = std::strtoull(text, &end, 10);
  // Without digits `end` stays at the start, so "abc" fails here, as "12k" does at its k.
  if (*end != '\0' || *text == '-' || errno == ERANGE || bytes == 0)
    return Failure{std::string(variable) + "=" + text + ": not a number of bytes from 1 to " + std::to_string(most)};
  return std::min(bytes, most);
}
