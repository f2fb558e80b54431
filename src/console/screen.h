// The framed status screen of the run: probing the display, drawing the frame and
// banner, centred status lines, colour requests adapted to monochrome and colour
// displays, blanking rows inside the frame, and the timed pause that a key cuts
// short. The driver, the board configuration reader's phase and the failure reports
// use it; it keeps no state beyond BannerLines and ScreenRows: what it showed is on
// the screen alone.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen_layout.h"
#include "host/clock.h"
#include "host/keyboard.h"
#include "host/terminal.h"

namespace arealist {

class Screen {
 public:
  Screen(Terminal& terminal, Keyboard& keyboard, Clock& clock);

  // Rows (0 when the display cannot tell) and display flags (bit 128: colour).
  DisplayProbe probeDisplay();
  // Sets ScreenRows and draws the frame, the banner lines and the separator.
  void setupScreen();
  // Shows the status line `text` centred on row `row` in the colour in force, cut to
  // its first 76 characters; the rest of the row is left as it was.
  void printCentred(std::int16_t row, std::string_view text);
  // Adapts the pair to the display and makes it the current colour.
  void applyColour(std::int16_t foreground, std::int16_t background);
  // Writes 77 blanks at columns 2-78 of rows first..last.
  void blankRows(std::int16_t first, std::int16_t last);
  // Waits `seconds` or until a key is pressed; the key is consumed. The time is
  // counted in tenths of a second by the clock, as it passes, and the wait for each
  // tenth is a wait for a key in the keyboard, so the pause takes no processor time
  // and a key ends it at once. A screen that nobody watches (no terminal) makes no
  // pause: the report is there to be read, and the run goes on to its ending at once.
  void pauseSeconds(std::int16_t seconds);

  Terminal& terminal() { return terminal_; }

  std::array<std::string, 3> BannerLines;
  std::int16_t ScreenRows = 24;

 private:
  // Waits in the keyboard until the clock's tenths reading changes; true when a key
  // (consumed) ended the wait first.
  bool waitForNextTenth();

  Terminal& terminal_;
  Keyboard& keyboard_;
  Clock& clock_;
};

}  // namespace arealist
