/*
 * Keeps a grid model of the screen and copies its changes to the console's screen buffer, or,
 * where the window is too small or there is no console, renders the model once as plain text at
 * the end. Text goes into the model first and marks its cells in written_; paint() then writes the
 * marked runs and places the cursor. The drawing operations take lock_ and call helpers such as
 * paint() that expect it held, since a std::mutex cannot be locked twice by one thread. Marks
 * belong to screen rows and do not move with a scroll, so pending cells must be painted before the
 * model scrolls.
 */
#include "host/win32/terminal_win32.h"

#include <algorithm>
#include <cstdlib>

#include "base/cp437.h"
#include "host/win32/text_win32.h"

namespace arealist {
namespace {

constexpr int kMinimumColumns = 80;
constexpr int kMinimumRows = 24;
constexpr WORD kColourBits = 0xFF;

bool drawsDirectly(const ConsoleSetup& setup) {
  return setup.isConsole && setup.columns >= kMinimumColumns && setup.rows >= kMinimumRows;
}

// A console always knows its window: the screen has the window's rows when drawn
// there, else a grid of 24 rows or of the smaller console's rows if it has more.
int screenRows(const ConsoleSetup& setup, bool direct) {
  if (direct) {
    return setup.rows;
  }
  // Output that is no console has 0 rows here and gets 24; a console of 79 x 25 keeps its 25.
  return std::max(setup.rows, kMinimumRows);
}

WORD swapForegroundAndBackground(WORD attribute) {
  return static_cast<WORD>(((attribute & 0x0F) << 4) | ((attribute & 0xF0) >> 4));
}

}  // namespace

bool consoleColourAllowed(const char* noColor) {
  return noColor == nullptr || noColor[0] == '\0';
}

ConsoleSetup probeConsoleSetup(HANDLE output) {
  // If the query below fails, the defaults stand: isConsole stays false and the size 0, which
  // rules out direct drawing.
  ConsoleSetup setup;
  setup.output = output;
  setup.colour = consoleColourAllowed(std::getenv("NO_COLOR"));
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(output, &info) != 0) {
    setup.isConsole = true;
    // The window's edges are inclusive, hence the 1: top 10 and bottom 39 are 30 rows.
    setup.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    setup.columns = info.srWindow.Right - info.srWindow.Left + 1;
    setup.windowTop = info.srWindow.Top;
    setup.windowLeft = info.srWindow.Left;
    // The higher bits of a console attribute are not colours; left in, they would spread to the
    // monochrome cells built from this value.
    setup.foundAttributes = static_cast<WORD>(info.wAttributes & kColourBits);
  }
  return setup;
}

WORD consoleAttribute(int foreground, int background, bool colour, WORD found) {
  // The masks bring out-of-range values back into range: a background of 9 counts as 1. Foreground
  // 28 on background 4 gives blink and pc 12, so 0x0C, 0x40 and the intense background 0x80 make
  // 0xCC.
  int fg = foreground & 31;
  int bg = background & 7;
  bool blink = fg >= 16;
  int pc = fg & 15;
  if (colour) {
    WORD attribute = static_cast<WORD>(pc | (bg << 4));
    if (blink) {
      attribute |= BACKGROUND_INTENSITY;
    }
    return attribute;
  }
  WORD attribute = static_cast<WORD>(found & kColourBits);
  // The swap comes before the intensity bit so that the bit lands on the text: 0x07 with
  // foreground 15 on background 7 becomes 0x70, then 0x78. The other order would give 0xF0, a
  // bright background.
  if (bg != 0) {
    attribute = swapForegroundAndBackground(attribute);
  }
  if (pc >= 8) {
    attribute |= FOREGROUND_INTENSITY;
  }
  return attribute;
}

// Members are initialised in their declaration order, and this list relies on it: model_ needs
// direct_, and written_ needs the rows of model_. The row count is capped at 32767 to fit the
// probe's 16-bit field.
Win32Terminal::Win32Terminal(const ConsoleSetup& setup)
    : setup_(setup),
      direct_(drawsDirectly(setup)),
      model_(screenRows(setup, direct_),
             DisplayProbe{static_cast<std::int16_t>(std::min(screenRows(setup, direct_), 32767)),
                          static_cast<std::uint16_t>(setup.colour ? kColourDisplayBit : 0)}),
      written_(static_cast<std::size_t>(model_.rows()),
               std::vector<bool>(static_cast<std::size_t>(kScreenColumns), false)),
      originRow_(setup.windowTop) {}

// A terminal destroyed without finish() still delivers its screen and runs the hook; after
// finish() this does nothing.
Win32Terminal::~Win32Terminal() {
  finishOnce();
}

bool Win32Terminal::holdsConsole() {
  std::lock_guard<std::mutex> guard(lock_);
  return direct_ && !finished_ && !handedBack_;
}

DisplayProbe Win32Terminal::probe() {
  std::lock_guard<std::mutex> guard(lock_);
  return model_.probe();
}

void Win32Terminal::moveTo(int row, int column) {
  std::lock_guard<std::mutex> guard(lock_);
  model_.moveTo(row, column);
  paintCursor();
}

void Win32Terminal::moveToColumn(int column) {
  std::lock_guard<std::mutex> guard(lock_);
  model_.moveToColumn(column);
  paintCursor();
}

void Win32Terminal::moveToRow(int row) {
  std::lock_guard<std::mutex> guard(lock_);
  model_.moveToRow(row);
  paintCursor();
}

void Win32Terminal::writeText(std::string_view cp437) {
  std::lock_guard<std::mutex> guard(lock_);
  // The model goes on following the text when nothing is drawn, since a kept screen is rendered
  // from it at the end.
  if (!direct_ || handedBack_) {
    model_.writeText(cp437);
    return;
  }
  // One character at a time, because the cell to mark is the cursor's position before the model
  // moves it, and a scroll may fall in the middle of the text.
  for (char c : cp437) {
    putCharacter(c);
  }
  paint();
}

void Win32Terminal::putCharacter(char character) {
  int row = model_.cursorRow();
  int column = model_.cursorColumn();
  // A character scrolls the window just when it lands in the last column of the bottom row. In
  // column 80 of a higher row it merely wraps, and its mark stays valid until the next paint.
  if (column < kScreenColumns || row != model_.windowBottom()) {
    model_.writeText(std::string_view(&character, 1));
    written_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = true;
    return;
  }
  // The window scrolls after this character: what is pending and the character go
  // to the console first, so that they move up with their rows.
  paint();
  Cell cell{static_cast<unsigned char>(character), static_cast<std::int8_t>(model_.foreground()),
            static_cast<std::int8_t>(model_.background())};
  // The cell is built by hand because the model cannot supply it: once the model has taken the
  // character, it has already scrolled.
  writeCells(row, column, &cell, 1);
  model_.writeText(std::string_view(&character, 1));
  followScroll();
}

void Win32Terminal::writeLineBreak() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!direct_ || handedBack_) {
    model_.writeLineBreak();
    return;
  }
  // This has to be decided before the model moves: afterwards the cursor is on the bottom row both
  // when the window scrolled and when it came from the row above.
  bool scrolls = model_.cursorRow() == model_.windowBottom();
  if (scrolls) {
    paint();
  }
  model_.writeLineBreak();
  if (scrolls) {
    followScroll();
  }
  paint();
}

void Win32Terminal::setColour(int foreground, int background) {
  std::lock_guard<std::mutex> guard(lock_);
  model_.setColour(foreground, background);
}

void Win32Terminal::setWindow(int top, int bottom) {
  std::lock_guard<std::mutex> guard(lock_);
  model_.setWindow(top, bottom);
}

void Win32Terminal::resetWindow() {
  std::lock_guard<std::mutex> guard(lock_);
  model_.resetWindow();
}

void Win32Terminal::clearWindow() {
  std::lock_guard<std::mutex> guard(lock_);
  // The fill reaches the buffer's right edge, which the 80-column grid cannot express. The paint
  // after the model's clear brings the cursor to where the model has it.
  if (direct_ && !handedBack_) {
    fillBlankRows(model_.windowTop(), model_.windowBottom());
  }
  model_.clearWindow();
  if (direct_ && !handedBack_) {
    paint();
  }
}

void Win32Terminal::finish() {
  finishOnce();
}

void Win32Terminal::finishOnce() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (finished_) {
      return;
    }
    // Set under the lock before any output, so a second finish, or a handBack() from the other
    // thread, finds the work taken and returns.
    finished_ = true;
    if (!direct_) {
      if (!dropped_) {
        writePlain(model_.renderPlain());
      }
    } else if (!handedBack_) {
      paint();
    }
    model_.finish();
    hook = finishHook_;
  }
  // Outside the lock: the hook lets the control handler go, and the handler takes
  // the lock to hand the console back.
  if (hook) {
    hook();
  }
}

void Win32Terminal::dropUnwatchedScreen() {
  std::lock_guard<std::mutex> guard(lock_);
  dropped_ = !setup_.isConsole;
}

void Win32Terminal::handBack() {
  std::lock_guard<std::mutex> guard(lock_);
  if (finished_ || handedBack_) {
    return;
  }
  handedBack_ = true;
  if (!direct_) {
    return;
  }
  ::SetConsoleCursorPosition(setup_.output, bufferPosition(model_.rows(), 1));
  // A line break from the last screen row, instead of a position one row lower, also works when
  // that row is the buffer's last: the console then scrolls to make the fresh row.
  DWORD written = 0;
  ::WriteConsoleW(setup_.output, L"\r\n", 2, &written, nullptr);
}

void Win32Terminal::paint() {
  for (int row = 1; row <= model_.rows(); ++row) {
    paintRow(row);
  }
  paintCursor();
}

void Win32Terminal::paintRow(int row) {
  std::vector<bool>& written = written_[static_cast<std::size_t>(row - 1)];
  std::vector<Cell> run;
  // The loop goes one column past the edge to flush a run that ends in it: with 78 to 80 marked,
  // column 81 finds a run of 3 and writes it from 81 - 3 = 78.
  for (int column = 1; column <= kScreenColumns + 1; ++column) {
    bool pending = column <= kScreenColumns && written[static_cast<std::size_t>(column - 1)];
    if (pending) {
      run.push_back(model_.cell(row, column));
      written[static_cast<std::size_t>(column - 1)] = false;
    } else if (!run.empty()) {
      writeCells(row, column - static_cast<int>(run.size()), run.data(), run.size());
      run.clear();
    }
  }
}

void Win32Terminal::writeCells(int row, int first, const Cell* cells, std::size_t count) {
  // Characters and attributes go straight into the cells, which moves no cursor and leaves the
  // console's current colour alone. The region's right edge is inclusive: 3 cells from X 77 end at
  // 79.
  std::vector<CHAR_INFO> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    out[i].Char.UnicodeChar = wideCharacter(cells[i].character);
    out[i].Attributes = attributeOf(cells[i]);
  }
  COORD start = bufferPosition(row, first);
  SMALL_RECT region{start.X, start.Y, static_cast<SHORT>(start.X + static_cast<SHORT>(count) - 1),
                    start.Y};
  ::WriteConsoleOutputW(setup_.output, out.data(), COORD{static_cast<SHORT>(count), 1}, COORD{0, 0},
                        &region);
}

void Win32Terminal::paintCursor() {
  // The move operations call this in every mode, so the test for drawing is made here.
  if (!direct_ || handedBack_) {
    return;
  }
  if (model_.cursorRow() == shownCursorRow_ && model_.cursorColumn() == shownCursorColumn_) {
    return;
  }
  ::SetConsoleCursorPosition(setup_.output,
                             bufferPosition(model_.cursorRow(), model_.cursorColumn()));
  shownCursorRow_ = model_.cursorRow();
  shownCursorColumn_ = model_.cursorColumn();
}

void Win32Terminal::followScroll() {
  int top = model_.windowTop();
  int bottom = model_.windowBottom();
  if (top == 1 && bottom == model_.rows()) {
    scrollWholeScreen();
  } else {
    scrollWindowRows(top, bottom);
  }
  // Needed after both kinds of scroll: a screen moved down the buffer uncovers a row with old
  // contents, and in a window of one row this blanking is the whole scroll.
  fillBlankRows(bottom, bottom);
}

void Win32Terminal::scrollWholeScreen() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!bufferInfo(info)) {
    return;
  }
  // With origin 10 and 25 rows the last row is 34; in a buffer of 60 rows, row 35 exists, so the
  // origin becomes 11 and no cell is copied.
  int lastRow = originRow_ + model_.rows() - 1;
  if (lastRow + 1 < info.dwSize.Y) {
    // Room below: the screen moves down the buffer and its top row stays above it.
    ++originRow_;
    SMALL_RECT window = info.srWindow;
    // How far the console's window must move to show the new last row. Zero or less means that it
    // already does, and the window is left where it is.
    SHORT behind = static_cast<SHORT>(lastRow + 1 - window.Bottom);
    if (behind > 0) {
      window.Top = static_cast<SHORT>(window.Top + behind);
      window.Bottom = static_cast<SHORT>(window.Bottom + behind);
      ::SetConsoleWindowInfo(setup_.output, TRUE, &window);
    }
    return;
  }
  // The buffer is full: its oldest row goes, as when the console scrolls itself.
  SMALL_RECT moved{0, 1, static_cast<SHORT>(info.dwSize.X - 1),
                   static_cast<SHORT>(info.dwSize.Y - 1)};
  // originRow_ stays the same here, because the contents move up beneath it; the fill goes to the
  // vacated last row.
  CHAR_INFO fill{};
  fill.Char.UnicodeChar = L' ';
  fill.Attributes = blankAttribute();
  ::ScrollConsoleScreenBuffer(setup_.output, &moved, nullptr, COORD{0, 0}, &fill);
}

void Win32Terminal::scrollWindowRows(int top, int bottom) {
  // With a single row there is nothing to move up, and the rectangle below would start under its
  // own end.
  if (top == bottom) {
    return;
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!bufferInfo(info)) {
    return;
  }
  SHORT right = static_cast<SHORT>(info.dwSize.X - 1);
  // For window rows 3 to 5 with origin 0, buffer rows 3 and 4 move to row 2, over the row that
  // scrolls out.
  SMALL_RECT moved{0, bufferPosition(top + 1, 1).Y, right, bufferPosition(bottom, 1).Y};
  CHAR_INFO fill{};
  fill.Char.UnicodeChar = L' ';
  fill.Attributes = blankAttribute();
  ::ScrollConsoleScreenBuffer(setup_.output, &moved, nullptr, COORD{0, bufferPosition(top, 1).Y},
                              &fill);
}

void Win32Terminal::fillBlankRows(int top, int bottom) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (bufferInfo(info)) {
    // A console fill runs on from the end of one row to the start of the next, so one count
    // starting at column 0 covers several rows: 2 rows of 100 columns are 200 cells.
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(bottom - top + 1);
    COORD start{0, bufferPosition(top, 1).Y};
    DWORD written = 0;
    ::FillConsoleOutputCharacterW(setup_.output, L' ', cells, start, &written);
    ::FillConsoleOutputAttribute(setup_.output, blankAttribute(), cells, start, &written);
  }
}

bool Win32Terminal::bufferInfo(CONSOLE_SCREEN_BUFFER_INFO& info) {
  // Asked afresh for each scroll and fill, since the buffer's size and the window's place can
  // change during the run.
  return ::GetConsoleScreenBufferInfo(setup_.output, &info) != 0;
}

WORD Win32Terminal::attributeOf(const Cell& cell) const {
  return consoleAttribute(cell.foreground, cell.background, setup_.colour, setup_.foundAttributes);
}

WORD Win32Terminal::blankAttribute() const {
  return consoleAttribute(model_.foreground(), model_.background(), setup_.colour,
                          setup_.foundAttributes);
}

COORD Win32Terminal::bufferPosition(int row, int column) const {
  // Screen positions count from 1 and buffer positions from 0: with the window's top at 2, row 7
  // and column 12 become Y 8 and X 11.
  return COORD{static_cast<SHORT>(setup_.windowLeft + column - 1),
               static_cast<SHORT>(originRow_ + row - 1)};
}

void Win32Terminal::writePlain(std::string_view utf8) {
  if (setup_.isConsole) {
    writeConsoleText(setup_.output, utf8ToWide(withCrLf(utf8)));
  } else {
    writeAllBytes(setup_.output, withCrLf(utf8));
  }
}

}  // namespace arealist
