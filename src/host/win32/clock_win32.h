// The clock on Windows: the local time of day.
#pragma once

#include "host/clock.h"

namespace arealist {

class Win32Clock : public Clock {
 public:
  // Seconds since local midnight, to the millisecond.
  double secondsSinceMidnight() override;
};

}  // namespace arealist
