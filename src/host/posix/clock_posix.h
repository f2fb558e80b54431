// The clock on a POSIX host: the local time of day.
#pragma once

#include "host/clock.h"

namespace arealist {

class PosixClock : public Clock {
 public:
  // Seconds since local midnight, with the fraction of the current second.
  double secondsSinceMidnight() override;
};

}  // namespace arealist
