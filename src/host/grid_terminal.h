// A Terminal kept as a grid of cells (character, foreground, background). Tests read
// the grid as data; a run whose output is not a terminal draws here and writes the
// grid out once at the end as plain UTF-8 lines (rendering below).
//
// Lines that scroll off the top of the whole screen are kept, in order, so that the
// rendering still shows row k of the screen on line k after the ending's last line
// break has scrolled the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal.h"

namespace arealist {

struct Cell {
  unsigned char character = ' ';
  std::int8_t foreground = 7;
  std::int8_t background = 0;
  bool operator==(const Cell&) const = default;
};

class GridTerminal : public Terminal {
 public:
  // A screen of `rows` rows (at least 1) that reports `probe` when asked.
  GridTerminal(int rows, DisplayProbe probe);

  DisplayProbe probe() override { return probe_; }
  void moveTo(int row, int column) override;
  void moveToColumn(int column) override;
  void moveToRow(int row) override;
  void writeText(std::string_view cp437) override;
  void writeLineBreak() override;
  void setColour(int foreground, int background) override;
  void setWindow(int top, int bottom) override;
  void resetWindow() override;
  void clearWindow() override;
  void finish() override { finished_ = true; }

  // Test and rendering access.
  void setProbe(DisplayProbe probe) { probe_ = probe; }
  int rows() const { return static_cast<int>(cells_.size()); }
  const Cell& cell(int row, int column) const;
  // The characters of a row (80 code page 437 bytes).
  std::string rowText(int row) const;
  // The characters of columns first..last of a row.
  std::string rowText(int row, int first, int last) const;
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  int windowTop() const { return windowTop_; }
  int windowBottom() const { return windowBottom_; }
  bool finished() const { return finished_; }
  const std::vector<std::string>& scrolledOff() const { return scrolledOff_; }

  // The whole screen as UTF-8 lines without trailing blanks, each ended by "\n":
  // the lines scrolled off first, then every row; trailing empty lines are left out.
  std::string renderPlain() const;

 private:
  void scrollWindowUp();
  void advanceLine();
  std::vector<Cell>& row(int r) { return cells_[static_cast<std::size_t>(r - 1)]; }

  std::vector<std::vector<Cell>> cells_;
  std::vector<std::string> scrolledOff_;
  DisplayProbe probe_;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  int windowTop_ = 1;
  int windowBottom_;
  bool finished_ = false;
};

}  // namespace arealist
