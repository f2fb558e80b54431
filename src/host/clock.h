// The time of day, for the timed pause.
#pragma once

namespace arealist {

class Clock {
 public:
  virtual ~Clock() = default;
  // Local time of day in seconds since midnight, at least to a tenth of a second.
  virtual double secondsSinceMidnight() = 0;
};

}  // namespace arealist
