/*
 * Stops the process with SIGSTOP at the point named by an environment variable, read once.
 */
#include "base/stop_point.h"

#include <signal.h>

#include <cstdlib>
#include <cstring>

bool StopsAt(const char* point) {
  static const char* const wanted = std::getenv("KALVENSTOKE_STOP_AT");
  return wanted && std::strcmp(wanted, point) == 0;
}

void StopForTest(const char* point) {
  if (StopsAt(point)) raise(SIGSTOP);
}
