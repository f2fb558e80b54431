// The console on a terminal that understands ECMA-48 control sequences, behind the
// Terminal interface. It is the same on every host: it writes bytes to a small output
// of the host's (TerminalOutput) and is told by the host what that output is
// (TerminalSetup); the POSIX host's output is standard output (host/posix).
//
// When the output is a terminal of at least 80 x 24 (or one that cannot tell its
// size), the screen is drawn with ECMA-48 control sequences: cursor position,
// a scroll region (DECSTBM) for the text window, SGR colours of the PC palette
// mapped to the terminal's palette, every character through the code page 437
// table as UTF-8. No alternate screen: what was shown stays after the run.
//
// A GridTerminal is kept as the model of the screen: it decides where the cursor
// goes, when text wraps (at column 80, also on a wider terminal) and when the
// window scrolls; the terminal is driven to match it. The model also lets the
// screen be painted again after the process was stopped and continued.
//
// Otherwise (not a terminal, or a smaller one) the screen lives only in the grid,
// of 80 x 24 rows or more when a terminal says more, and finish() writes it once
// as plain UTF-8 lines without control sequences and without trailing blanks.
//
// What is shown goes out at once: every text, line break, cleared window and bell
// is written to the terminal as it is made, so the status row of a phase is on the
// screen while the phase runs. Cursor moves and colour changes wait for the next
// thing shown (or a keyboard read, which calls refresh(), or finish()). The output
// and what it is (a terminal, its size, colour) are given by the caller, so tests
// capture the bytes in memory.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host/grid_terminal.h"
#include "host/terminal.h"

namespace arealist {

// Where the terminal's bytes go.
class TerminalOutput {
 public:
  virtual ~TerminalOutput() = default;
  // Writes all of `bytes`. Once the output has gone (closed, hung up), the bytes are
  // dropped: nothing more can be shown.
  virtual void write(std::string_view bytes) = 0;
};

// What the console's output is. `rows` and `columns` are the window size, 0 when
// the terminal cannot tell.
struct TerminalSetup {
  bool isTerminal = false;
  int rows = 0;
  int columns = 0;
  bool colour = true;
  // False for a terminal that cannot address its cursor: its screen is kept in the
  // grid and written at finish(), as for a terminal smaller than 80 x 24.
  bool addressesCursor = true;
};

// Colour is shown unless TERM is "dumb" or NO_COLOR is set to a non-empty value.
// Either argument may be null (the variable is not set).
bool colourAllowed(const char* term, const char* noColor);

// The SGR sequence that selects a PC colour pair, starting with a reset (SGR 0).
// Colour: PC colour c is terminal colour (0,4,2,6,1,5,3,7)[c]; foreground 0-7 is
// 30+k, 8-15 is 90+k, 16-31 the colour of value - 16 with blink (5); background
// 40+k. Monochrome: bright (1) for 8-15, blink (5) for 16-31, reverse (7) on a
// non-black background, the terminal's own colours otherwise.
std::string sgrForColour(int foreground, int background, bool colour);

class Ecma48Terminal : public Terminal {
 public:
  // Writes to `output`, which must outlive the terminal.
  Ecma48Terminal(const TerminalSetup& setup, TerminalOutput& output);
  ~Ecma48Terminal() override;
  Ecma48Terminal(const Ecma48Terminal&) = delete;
  Ecma48Terminal& operator=(const Ecma48Terminal&) = delete;

  // True when the screen is drawn on the terminal; false when it is kept in the
  // grid and written at finish().
  bool drawsOnTerminal() const { return direct_; }

  DisplayProbe probe() override;
  void moveTo(int row, int column) override;
  void moveToColumn(int column) override;
  void moveToRow(int row) override;
  void writeText(std::string_view cp437) override;
  void writeLineBreak() override;
  void setColour(int foreground, int background) override;
  void setWindow(int top, int bottom) override;
  void resetWindow() override;
  void clearWindow() override;
  // False when the output is not a terminal.
  bool watched() override { return setup_.isTerminal; }
  // When the output is no terminal, finish() writes nothing.
  void dropUnwatchedScreen() override { dropped_ = !setup_.isTerminal; }
  // Drawing on the terminal: resets the attributes and writes what is buffered.
  // Kept in the grid: writes the grid's plain lines. Then runs the finish hook
  // (which restores the keyboard's modes). Only the first call has an effect.
  void finish() override;

  // Writes what is buffered.
  void flush();
  // Paints the screen again if the process was continued, then writes what is
  // buffered; run before every keyboard read.
  void refresh();
  // One BEL on the terminal; nothing when the screen is kept in the grid.
  void bell();
  // Clears the terminal and paints every cell of the model again, then restores
  // the scroll region; used after the process was continued.
  void repaint();

  // The bytes that hand the terminal back to the shell when the run is cut short:
  // attributes reset, scroll region reset, the cursor on a fresh row below the
  // frame. Empty when the screen is kept in the grid.
  std::string handBackSequence() const;

  // Run once by finish(), after the output is written.
  void setFinishHook(std::function<void()> hook) { finishHook_ = std::move(hook); }
  // Asked at every operation; when it answers true the screen is painted again.
  void setRepaintCheck(std::function<bool()> check) { repaintCheck_ = std::move(check); }

  // The model of the screen, for tests.
  const GridTerminal& model() const { return model_; }

 private:
  // What finish() does; the destructor calls it too, never a virtual function.
  void finishOnce();
  void checkRepaint();
  void putCharacter(unsigned char character);
  void afterLineAdvance(bool scrolled);
  void paintBlankRow(int row);
  void syncCursor();
  void syncColour();
  void emitCursor(int row, int column);
  void emitWindow();
  void writeOut(std::string_view bytes);

  TerminalSetup setup_;
  TerminalOutput& output_;
  bool direct_;
  GridTerminal model_;
  std::string out_;
  bool finished_ = false;
  bool dropped_ = false;

  // What the terminal is known to show: cursor (0 when not known) and colour.
  int realRow_ = 0;
  int realColumn_ = 0;
  bool realColourKnown_ = false;
  int realForeground_ = 7;
  int realBackground_ = 0;

  std::function<void()> finishHook_;
  std::function<bool()> repaintCheck_;
};

}  // namespace arealist
