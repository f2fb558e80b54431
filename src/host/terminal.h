// The text console of the run: an 80-column screen addressed by 1-based rows and
// columns, a current colour of the PC palette (foreground 0-31, 16-31 blinking;
// background 0-7), and a text window of rows inside which line breaks scroll.
//
// The console Part (src/console) is the only caller. One implementation draws on a
// terminal with control sequences; another keeps the screen as a cell grid (for
// tests, and for runs without a terminal, written out once at the end).
#pragma once

#include <cstdint>
#include <string_view>

#include "base/line_geometry.h"

namespace arealist {

// What the display says of itself: its text rows (0 when it cannot tell) and the
// display flags, of which bit 128 (a colour display) is the one the program uses.
struct DisplayProbe {
  std::int16_t rows = 0;
  std::uint16_t flags = 0;
};

inline constexpr std::uint16_t kColourDisplayBit = 128;

class Terminal {
 public:
  virtual ~Terminal() = default;

  virtual DisplayProbe probe() = 0;

  // Cursor moves: to (row, column), to a column of the current row, to a row keeping
  // the column.
  virtual void moveTo(int row, int column) = 0;
  virtual void moveToColumn(int column) = 0;
  virtual void moveToRow(int row) = 0;

  // Writes code page 437 characters at the cursor in the current colour; the cursor
  // moves on, past column 80 to column 1 of the next row, scrolling the text window
  // when it leaves the window's last row. Every byte is a character, never a control.
  virtual void writeText(std::string_view cp437) = 0;
  // Moves the cursor to column 1 of the next row, scrolling the window at its end.
  virtual void writeLineBreak() = 0;

  virtual void setColour(int foreground, int background) = 0;

  // Restricts the text window to rows top..bottom, or resets it to the whole screen.
  virtual void setWindow(int top, int bottom) = 0;
  virtual void resetWindow() = 0;
  // Paints the window's rows with blanks in the current background colour.
  virtual void clearWindow() = 0;

  // The run is over: leaves the terminal as the operator expects it (modes restored,
  // or the kept screen written out). Called once, by the ending.
  virtual void finish() = 0;

  // Whether someone can be watching: false when the screen goes to no terminal (a
  // file, a pipe, cron), where nobody can read a report or press a key, so a pause
  // that waits for either is not made.
  virtual bool watched() { return true; }

  // A quiet run that succeeded: a screen kept in memory for an output that is no
  // terminal (a file, a pipe, cron) is not written at finish(), so that nothing is
  // said when all is well. A screen shown on a terminal is shown as always.
  virtual void dropUnwatchedScreen() {}
};

}  // namespace arealist
