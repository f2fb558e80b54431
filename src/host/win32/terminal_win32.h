// The console on Windows, behind the Terminal interface.
//
// When standard output is a console whose window is at least 80 x 24, the screen is
// drawn on the console's screen buffer (CONOUT$) with the console's own cell
// attributes. The PC attribute byte is already the console's (the same 16 colours in
// the same bit order); a blinking foreground (16-31) is shown on an intense
// background, as consoles cannot blink. Every character goes through the code page
// 437 table. Row 1 of the screen is the top row of the console's window as found; no
// other buffer is used, so what was shown stays after the run.
//
// A GridTerminal is the model of the screen, as on POSIX: it decides where the
// cursor goes, when text wraps (at column 80) and when the window scrolls. Each
// operation writes the cells of the model that it changed, and nothing else, so a
// cell the run never writes shows what the console showed before. A scroll of the
// text window scrolls those rows of the
// buffer across its whole width, so that on a wider console nothing shown before
// stays beside the screen; a scroll of the whole screen moves the console's window
// down the buffer where there is room, so the top row stays in the console's history
// as it does on a terminal. The console's current colour is never changed.
//
// Otherwise (not a console, or a smaller window) the screen lives only in the grid
// and finish() writes it once as plain lines without trailing blanks: UTF-8 lines
// ended by CR LF to a file or a pipe, the console's own wide characters to a console.
//
// handBack() may come from another thread (the console's control handler): every
// operation holds one lock, and after handBack() nothing more is drawn.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/grid_terminal.h"
#include "host/terminal.h"

namespace arealist {

// What the console's output is. The window's size and place are 0 when `output` is
// not a console.
struct ConsoleSetup {
  HANDLE output = INVALID_HANDLE_VALUE;
  bool isConsole = false;
  int rows = 0;
  int columns = 0;
  int windowTop = 0;   // the buffer row shown at the window's top (0-based)
  int windowLeft = 0;  // the buffer column shown at the window's left (0-based)
  WORD foundAttributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
  bool colour = true;
};

// Asks the host about `output`: whether it is a console screen buffer, its window and
// its current colours, and whether colour is allowed by the environment.
ConsoleSetup probeConsoleSetup(HANDLE output);

// Colour is shown unless NO_COLOR is set to a non-empty value (null: not set).
bool consoleColourAllowed(const char* noColor);

// The console attribute of a PC colour pair. Colour: the PC attribute byte itself,
// foreground 0-15 in bits 0-3 and background 0-7 in bits 4-6, a foreground of 16-31
// shown as value - 16 on an intense background. Monochrome: the console's colours as
// found (`found`), intense for 8-15 and 24-31, reversed on a non-black background.
WORD consoleAttribute(int foreground, int background, bool colour, WORD found);

class Win32Terminal : public Terminal {
 public:
  explicit Win32Terminal(const ConsoleSetup& setup);
  ~Win32Terminal() override;
  Win32Terminal(const Win32Terminal&) = delete;
  Win32Terminal& operator=(const Win32Terminal&) = delete;

  // True when the screen is drawn on the console; false when it is kept in the grid
  // and written at finish().
  bool drawsOnConsole() const { return direct_; }
  // True while tones may sound: drawn on the console, not yet finished or handed back.
  bool holdsConsole();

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
  // Drawn on the console: the cursor where the screen left it. Kept in the grid:
  // writes the grid's plain lines. Then runs the finish hook (which restores the
  // keyboard's modes). Only the first call has an effect.
  void finish() override;
  // When the output is no console, finish() writes nothing.
  void dropUnwatchedScreen() override;

  // The run is cut short: the cursor goes to a fresh row below the screen, and
  // nothing more is drawn or written. Safe from another thread; does nothing after
  // finish().
  void handBack();

  // Run once by finish(), after the output is written.
  void setFinishHook(std::function<void()> hook) { finishHook_ = std::move(hook); }

  // The model of the screen, for tests.
  const GridTerminal& model() const { return model_; }

 private:
  // What finish() does; the destructor calls it too, never a virtual function.
  void finishOnce();
  // One text character. Its cell is written at the next paint, or at once when the
  // window scrolls after it, so that it moves up with its row.
  void putCharacter(char character);
  // Writes the cells written since the last paint, then the cursor.
  void paint();
  void paintRow(int row);
  void paintCursor();
  void writeCells(int row, int first, const Cell* cells, std::size_t count);
  // The model has scrolled its window (or, with the whole screen as the window, the
  // screen) up one row: the console follows.
  void followScroll();
  void scrollWholeScreen();
  void scrollWindowRows(int top, int bottom);
  // Fills rows top..bottom with blanks in the current colour, across the buffer's
  // whole width.
  void fillBlankRows(int top, int bottom);
  // The current console geometry; false when the console has gone.
  bool bufferInfo(CONSOLE_SCREEN_BUFFER_INFO& info);
  WORD attributeOf(const Cell& cell) const;
  WORD blankAttribute() const;
  COORD bufferPosition(int row, int column) const;
  void writePlain(std::string_view utf8);

  ConsoleSetup setup_;
  bool direct_;
  GridTerminal model_;
  // The cells written since the last paint, row by row.
  std::vector<std::vector<bool>> written_;
  int shownCursorRow_ = 0;
  int shownCursorColumn_ = 0;
  // The buffer row of the screen's row 1; moves down as the whole screen scrolls.
  int originRow_;
  bool finished_ = false;
  bool handedBack_ = false;
  bool dropped_ = false;
  std::mutex lock_;
  std::function<void()> finishHook_;
};

}  // namespace arealist
