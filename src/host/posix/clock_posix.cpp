/*
 * Turns the real-time clock into seconds since local midnight: 01:02:03.5 gives 3723.5, and a
 * failed conversion to local time gives 0.0.
 */
#include "host/posix/clock_posix.h"

#include <time.h>

namespace arealist {

double PosixClock::secondsSinceMidnight() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  if (::localtime_r(&now.tv_sec, &local) == nullptr) {
    return 0.0;
  }
  int whole = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  return static_cast<double>(whole) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace arealist
