/*
 * Text goes into a grid of cells at a cursor counted from 1, in the colours last set. A full row
 * and a line break both end in advanceLine, which moves the cursor down or, on the window's bottom
 * row, scrolls the window. Rows pushed out through screen row 1 are kept, and renderPlain puts
 * them before the grid's own rows.
 */
#include "host/grid_terminal.h"

#include <algorithm>

#include "base/cp437.h"

namespace arealist {

// A row count below 1 becomes 1, so the clamps to 1..rows() have a valid range.
GridTerminal::GridTerminal(int rows, DisplayProbe probe)
    : cells_(static_cast<std::size_t>(std::max(rows, 1)),
             std::vector<Cell>(kScreenColumns)),
      probe_(probe),
      windowBottom_(std::max(rows, 1)) {}

void GridTerminal::moveTo(int row, int column) {
  moveToRow(row);
  moveToColumn(column);
}

void GridTerminal::moveToColumn(int column) {
  cursorColumn_ = std::clamp(column, 1, kScreenColumns);
}

void GridTerminal::moveToRow(int row) { cursorRow_ = std::clamp(row, 1, rows()); }

void GridTerminal::writeText(std::string_view cp437) {
  for (char c : cp437) {
    Cell& target = row(cursorRow_)[static_cast<std::size_t>(cursorColumn_ - 1)];
    target.character = static_cast<unsigned char>(c);
    target.foreground = static_cast<std::int8_t>(foreground_);
    target.background = static_cast<std::int8_t>(background_);
    // The wrap comes with the character in column 80, not with the next one, so filling the
    // window's last row scrolls at once.
    if (cursorColumn_ < kScreenColumns) {
      ++cursorColumn_;
    } else {
      cursorColumn_ = 1;
      advanceLine();
    }
  }
}

void GridTerminal::writeLineBreak() {
  cursorColumn_ = 1;
  advanceLine();
}

void GridTerminal::advanceLine() {
  // Only the bottom row itself scrolls. With a window of 1..24 on 25 rows, a cursor on row 25
  // stays there and nothing moves.
  if (cursorRow_ == windowBottom_) {
    scrollWindowUp();
  } else if (cursorRow_ < rows()) {
    ++cursorRow_;
  }
}

void GridTerminal::scrollWindowUp() {
  // Row 1 is saved before the copying below overwrites it; a window that starts lower loses its
  // top row.
  if (windowTop_ == 1) {
    scrolledOff_.push_back(rowText(1));
  }
  // Going downwards, each row is read before it is overwritten.
  for (int r = windowTop_; r < windowBottom_; ++r) {
    row(r) = row(r + 1);
  }
  std::fill(row(windowBottom_).begin(), row(windowBottom_).end(),
            Cell{' ', static_cast<std::int8_t>(foreground_),
                 static_cast<std::int8_t>(background_)});
}

void GridTerminal::setColour(int foreground, int background) {
  foreground_ = foreground;
  background_ = background;
}

void GridTerminal::setWindow(int top, int bottom) {
  windowTop_ = std::clamp(top, 1, rows());
  // The bottom is held to the top just stored, so setWindow(10, 5) gives the single row 10.
  windowBottom_ = std::clamp(bottom, windowTop_, rows());
}

void GridTerminal::resetWindow() {
  windowTop_ = 1;
  windowBottom_ = rows();
}

void GridTerminal::clearWindow() {
  for (int r = windowTop_; r <= windowBottom_; ++r) {
    std::fill(row(r).begin(), row(r).end(),
              Cell{' ', static_cast<std::int8_t>(foreground_),
                   static_cast<std::int8_t>(background_)});
  }
  cursorRow_ = windowTop_;
  cursorColumn_ = 1;
}

const Cell& GridTerminal::cell(int r, int column) const {
  // Row or column 0 turns into a huge index, which at() rejects by throwing.
  return cells_.at(static_cast<std::size_t>(r - 1)).at(static_cast<std::size_t>(column - 1));
}

std::string GridTerminal::rowText(int r) const { return rowText(r, 1, kScreenColumns); }

std::string GridTerminal::rowText(int r, int first, int last) const {
  std::string text;
  for (int c = first; c <= last; ++c) {
    text.push_back(static_cast<char>(cell(r, c).character));
  }
  return text;
}

std::string GridTerminal::renderPlain() const {
  std::vector<std::string> lines = scrolledOff_;
  for (int r = 1; r <= rows(); ++r) {
    lines.push_back(rowText(r));
  }
  for (std::string& line : lines) {
    // On an all-blank line the search gives npos, and npos + 1 wraps to 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
  }
  while (!lines.empty() && lines.back().empty()) {
    lines.pop_back();
  }
  std::string out;
  for (const std::string& line : lines) {
    out += cp437ToUtf8(line);
    out += '\n';
  }
  return out;
}

}  // namespace arealist
