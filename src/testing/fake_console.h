// The console of a run on fakes, for tests and benchmarks: a 24-row colour grid
// screen, a keyboard, clock and speaker that never wait, and a simulated memory pool.
// The host file system is the caller's own.
#pragma once

#include "driver/run_state.h"
#include "testing/fakes.h"
#include "host/grid_terminal.h"

namespace arealist::testing {

struct FakeConsole {
  Platform platformOn(HostFileSystem& files) {
    return Platform{terminal, keyboard, clock, speaker, memory, files};
  }

  // One row below the 24 the display reports, where the ending leaves the cursor, so
  // that the rows of a failure report stay where they were shown.
  GridTerminal terminal{25, DisplayProbe{24, kColourDisplayBit}};
  FakeKeyboard keyboard;
  FakeClock clock;
  FakeSpeaker speaker;
  FakeMemoryPool memory;
};

}  // namespace arealist::testing
