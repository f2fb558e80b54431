#include "host/ecma48_terminal.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/cp437.h"

namespace arealist {
namespace {

// The PC palette lists blue, green, cyan, red, magenta, brown, grey; the
// terminal's palette red, green, yellow, blue, magenta, cyan, white.
constexpr std::array<int, 8> kPcToTerminal = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kMinimumColumns = 80;
constexpr int kMinimumRows = 24;

bool drawsDirectly(const TerminalSetup& setup) {
  if (!setup.isTerminal || !setup.addressesCursor) {
    return false;
  }
  bool sizeKnown = setup.rows > 0 && setup.columns > 0;
  return !sizeKnown || (setup.columns >= kMinimumColumns && setup.rows >= kMinimumRows);
}

int modelRows(const TerminalSetup& setup, bool direct) {
  if (direct) {
    return setup.rows > 0 ? setup.rows : kMinimumRows;
  }
  return setup.isTerminal ? std::max(setup.rows, kMinimumRows) : kMinimumRows;
}

// The rows the display reports: the terminal's, 0 when it cannot tell; the grid's
// when the screen is kept in memory.
std::int16_t probedRows(const TerminalSetup& setup, bool direct) {
  int rows = direct ? std::max(setup.rows, 0) : modelRows(setup, direct);
  return static_cast<std::int16_t>(std::min(rows, 32767));
}

void appendNumber(std::string& out, int value) {
  out += std::to_string(value);
}

}  // namespace

bool colourAllowed(const char* term, const char* noColor) {
  if (noColor != nullptr && noColor[0] != '\0') {
    return false;
  }
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

std::string sgrForColour(int foreground, int background, bool colour) {
  int fg = foreground & 31;
  int bg = background & 7;
  bool blink = fg >= 16;
  int pc = fg & 15;
  std::string sgr = "\x1b[0";
  if (colour) {
    if (blink) {
      sgr += ";5";
    }
    sgr += ';';
    appendNumber(sgr, (pc >= 8 ? 90 : 30) + kPcToTerminal[static_cast<std::size_t>(pc & 7)]);
    sgr += ';';
    appendNumber(sgr, 40 + kPcToTerminal[static_cast<std::size_t>(bg)]);
  } else {
    if (pc >= 8) {
      sgr += ";1";
    }
    if (blink) {
      sgr += ";5";
    }
    if (bg != 0) {
      sgr += ";7";
    }
  }
  sgr += 'm';
  return sgr;
}

Ecma48Terminal::Ecma48Terminal(const TerminalSetup& setup, TerminalOutput& output)
    : setup_(setup),
      output_(output),
      direct_(drawsDirectly(setup)),
      model_(modelRows(setup, direct_),
             DisplayProbe{probedRows(setup, direct_),
                          static_cast<std::uint16_t>(setup.colour ? kColourDisplayBit : 0)}) {}

Ecma48Terminal::~Ecma48Terminal() {
  finishOnce();
}

DisplayProbe Ecma48Terminal::probe() {
  return model_.probe();
}

void Ecma48Terminal::checkRepaint() {
  if (direct_ && !finished_ && repaintCheck_ && repaintCheck_()) {
    repaint();
  }
}

void Ecma48Terminal::moveTo(int row, int column) {
  checkRepaint();
  model_.moveTo(row, column);
}

void Ecma48Terminal::moveToColumn(int column) {
  checkRepaint();
  model_.moveToColumn(column);
}

void Ecma48Terminal::moveToRow(int row) {
  checkRepaint();
  model_.moveToRow(row);
}

void Ecma48Terminal::writeText(std::string_view cp437) {
  checkRepaint();
  if (!direct_) {
    model_.writeText(cp437);
    return;
  }
  for (char c : cp437) {
    putCharacter(static_cast<unsigned char>(c));
  }
  flush();
}

void Ecma48Terminal::putCharacter(unsigned char character) {
  syncCursor();
  syncColour();
  appendUtf8(out_, cp437ToCodePoint(character));
  bool lastColumn = model_.cursorColumn() == kScreenColumns;
  bool atWindowEnd = model_.cursorRow() == model_.windowBottom();
  char byte = static_cast<char>(character);
  model_.writeText(std::string_view(&byte, 1));
  if (lastColumn) {
    // The text wraps at column 80 whatever the terminal's width: a wider terminal
    // would go on in column 81, an 80-column one waits with a pending wrap.
    out_ += "\r\n";
    afterLineAdvance(atWindowEnd);
  } else {
    ++realColumn_;
  }
}

void Ecma48Terminal::writeLineBreak() {
  checkRepaint();
  if (!direct_) {
    model_.writeLineBreak();
    return;
  }
  syncCursor();
  syncColour();
  bool atWindowEnd = model_.cursorRow() == model_.windowBottom();
  model_.writeLineBreak();
  out_ += "\r\n";
  afterLineAdvance(atWindowEnd);
  flush();
}

void Ecma48Terminal::afterLineAdvance(bool scrolled) {
  realRow_ = model_.cursorRow();
  realColumn_ = model_.cursorColumn();
  if (scrolled) {
    // The new row is painted in the current colour, as the model has it, whether or
    // not the terminal fills scrolled rows with the background colour.
    paintBlankRow(model_.windowBottom());
  }
}

void Ecma48Terminal::paintBlankRow(int row) {
  emitCursor(row, 1);
  syncColour();
  // The terminal's whole width, so that on a wider terminal nothing shown before
  // stays beside the screen.
  out_.append(static_cast<std::size_t>(std::max(kScreenColumns, setup_.columns)), ' ');
  // After the last column the terminal holds a pending wrap: the position is no
  // longer certain until the cursor is placed again.
  realRow_ = 0;
  realColumn_ = 0;
}

void Ecma48Terminal::setColour(int foreground, int background) {
  checkRepaint();
  model_.setColour(foreground, background);
}

void Ecma48Terminal::setWindow(int top, int bottom) {
  checkRepaint();
  model_.setWindow(top, bottom);
  if (direct_) {
    emitWindow();
  }
}

void Ecma48Terminal::resetWindow() {
  checkRepaint();
  model_.resetWindow();
  if (direct_) {
    emitWindow();
  }
}

void Ecma48Terminal::emitWindow() {
  out_ += "\x1b[";
  appendNumber(out_, model_.windowTop());
  out_ += ';';
  appendNumber(out_, model_.windowBottom());
  out_ += 'r';
  // Setting the scroll region puts the cursor home.
  realRow_ = 1;
  realColumn_ = 1;
}

void Ecma48Terminal::clearWindow() {
  checkRepaint();
  if (direct_) {
    for (int row = model_.windowTop(); row <= model_.windowBottom(); ++row) {
      paintBlankRow(row);
    }
  }
  model_.clearWindow();
  flush();
}

void Ecma48Terminal::syncCursor() {
  if (realRow_ != model_.cursorRow() || realColumn_ != model_.cursorColumn()) {
    emitCursor(model_.cursorRow(), model_.cursorColumn());
  }
}

void Ecma48Terminal::emitCursor(int row, int column) {
  out_ += "\x1b[";
  appendNumber(out_, row);
  out_ += ';';
  appendNumber(out_, column);
  out_ += 'H';
  realRow_ = row;
  realColumn_ = column;
}

void Ecma48Terminal::syncColour() {
  int fg = model_.foreground();
  int bg = model_.background();
  if (!realColourKnown_ || fg != realForeground_ || bg != realBackground_) {
    out_ += sgrForColour(fg, bg, setup_.colour);
    realColourKnown_ = true;
    realForeground_ = fg;
    realBackground_ = bg;
  }
}

void Ecma48Terminal::repaint() {
  if (!direct_) {
    return;
  }
  out_ += "\x1b[0m\x1b[r\x1b[2J";
  realColourKnown_ = false;
  int keepForeground = model_.foreground();
  int keepBackground = model_.background();
  for (int row = 1; row <= model_.rows(); ++row) {
    emitCursor(row, 1);
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = model_.cell(row, column);
      if (!realColourKnown_ || cell.foreground != realForeground_ ||
          cell.background != realBackground_) {
        out_ += sgrForColour(cell.foreground, cell.background, setup_.colour);
        realColourKnown_ = true;
        realForeground_ = cell.foreground;
        realBackground_ = cell.background;
      }
      appendUtf8(out_, cp437ToCodePoint(cell.character));
    }
  }
  model_.setColour(keepForeground, keepBackground);
  emitWindow();
  realRow_ = 0;
  realColumn_ = 0;
  flush();
}

std::string Ecma48Terminal::handBackSequence() const {
  if (!direct_) {
    return {};
  }
  std::string bytes = "\x1b[0m\x1b[r\x1b[";
  appendNumber(bytes, model_.rows());
  bytes += ";1H\r\n";
  return bytes;
}

void Ecma48Terminal::bell() {
  if (!direct_ || finished_) {
    return;
  }
  out_ += '\a';
  flush();
}

void Ecma48Terminal::finish() {
  finishOnce();
}

void Ecma48Terminal::finishOnce() {
  if (finished_) {
    return;
  }
  finished_ = true;
  if (direct_) {
    // The ending has left the cursor below the frame: put it there for certain and
    // hand the terminal back with its own colours.
    syncCursor();
    out_ += "\x1b[0m";
    flush();
  } else {
    out_.clear();
    if (!dropped_) {
      writeOut(model_.renderPlain());
    }
  }
  model_.finish();
  if (finishHook_) {
    finishHook_();
  }
}

void Ecma48Terminal::flush() {
  writeOut(out_);
  out_.clear();
}

void Ecma48Terminal::refresh() {
  checkRepaint();
  flush();
}

void Ecma48Terminal::writeOut(std::string_view bytes) {
  if (!bytes.empty()) {
    output_.write(bytes);
  }
}

}  // namespace arealist
