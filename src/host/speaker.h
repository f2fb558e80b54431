// The speaker, for the alarm of the failure reports.
#pragma once

namespace arealist {

class Speaker {
 public:
  virtual ~Speaker() = default;
  // One tone of the given frequency lasting the given PC clock ticks (18.2 a second).
  virtual void tone(int frequency, int ticks) = 0;
};

}  // namespace arealist
