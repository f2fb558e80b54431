// The console of a run on a POSIX host, opened once by the program's entry point:
// the terminal (standard output), the keyboard (standard input), the clock, the
// speaker and the simulated memory pool.
//
// Opening it takes the terminal's modes and switches the keyboard to single-key
// input when both standard input and standard output are a terminal, and arms the
// signal handlers that hand the terminal back when the run is cut short. The
// terminal's finish() (called by the ending) restores the modes; closing the
// console (destroying it) puts the signal dispositions back.
#pragma once

#include <memory>

#include "host/clock.h"
#include "host/keyboard.h"
#include "host/memory_pool.h"
#include "host/speaker.h"
#include "host/terminal.h"

namespace arealist {

class HostConsole {
 public:
  virtual ~HostConsole() = default;
  virtual Terminal& terminal() = 0;
  virtual Keyboard& keyboard() = 0;
  virtual Clock& clock() = 0;
  virtual Speaker& speaker() = 0;
  virtual MemoryPool& memory() = 0;
};

std::unique_ptr<HostConsole> openHostConsole();

}  // namespace arealist
