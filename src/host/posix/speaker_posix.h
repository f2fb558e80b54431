// The speaker on a POSIX host: each tone is one BEL on the operator's terminal, and
// silence when the screen is not drawn on a terminal. The terminal sounds the bell
// as it is set up to; frequency and length are not its to choose.
#pragma once

#include "host/ecma48_terminal.h"
#include "host/speaker.h"

namespace arealist {

class PosixSpeaker : public Speaker {
 public:
  explicit PosixSpeaker(Ecma48Terminal& terminal) : terminal_(terminal) {}
  void tone(int frequency, int ticks) override;

 private:
  Ecma48Terminal& terminal_;
};

}  // namespace arealist
