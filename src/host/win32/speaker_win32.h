// The speaker on Windows: each tone is the system's Beep of the tone's frequency and
// length while the screen is drawn on the console, and silence otherwise (output to
// a file or a pipe, or after the ending).
#pragma once

#include <windows.h>

#include <functional>

#include "host/speaker.h"
#include "host/win32/terminal_win32.h"

namespace arealist {

// How a tone is sounded: frequency in hertz, length in milliseconds.
using BeepCall = std::function<void(DWORD frequency, DWORD milliseconds)>;

class Win32Speaker : public Speaker {
 public:
  // Sounds through `beep` (the system's Beep unless a test gives another).
  explicit Win32Speaker(Win32Terminal& terminal, BeepCall beep = {});
  // A tone of `ticks` PC clock ticks (18.2 a second) at `frequency`, within the 37 to
  // 32,767 hertz that Beep can sound; nothing for no ticks.
  void tone(int frequency, int ticks) override;

 private:
  Win32Terminal& terminal_;
  BeepCall beep_;
};

}  // namespace arealist
