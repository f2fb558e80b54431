// The console of a run on fakes, for tests and benchmarks: a colour grid screen that
// reports 24 rows, a keyboard, clock and speaker that never wait (a wait for a key
// moves the clock on), and a simulated memory pool. The host file system is the caller's own. A
// test that needs more of the screen names its own grid terminal type.
#pragma once

#include "driver/run_state.h"
#include "host/grid_terminal.h"
#include "testing/fakes.h"

namespace arealist::testing {

template <class ScreenTerminal = GridTerminal>
struct FakeConsoleOf {
  // One row below the 24 the display reports, where the ending leaves the cursor, so
  // that the rows of a failure report stay where they were shown.
  explicit FakeConsoleOf(int rows = 25, DisplayProbe probe = DisplayProbe{24, kColourDisplayBit})
      : terminal(rows, probe) {
    keyboard.clock = &clock;
  }

  Platform platformOn(HostFileSystem& files) {
    return Platform{terminal, keyboard, clock, speaker, memory, files};
  }

  ScreenTerminal terminal;
  FakeKeyboard keyboard;
  FakeClock clock;
  FakeSpeaker speaker;
  FakeMemoryPool memory;
};

using FakeConsole = FakeConsoleOf<>;

}  // namespace arealist::testing
