#include "base/stop_point.h"

#include <signal.h>

#include <cstdlib>
#include <cstring>

void StopForTest(const char* point) {
  static const char* const wanted = std::getenv("KALVENSTOKE_STOP_AT");
  if (wanted && std::strcmp(wanted, point) == 0) raise(SIGSTOP);
}
