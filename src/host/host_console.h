// The console of a run, opened once by the program's entry point: the terminal
// (standard output), the keyboard (standard input), the clock, the speaker and the
// memory pool. Each host layer has its own openHostConsole (host/posix, host/win32);
// the build links one of them.
//
// Opening it takes the console over for the run (input modes, handlers that hand the
// console back when the run is cut short); the terminal's finish(), called by the
// ending, hands it back, and destroying the console lets the handlers go.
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
