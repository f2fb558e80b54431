/*
 * Each test draws on a small grid and reads back its cells, its cursor or its rendering.
 */
#include "host/grid_terminal.h"

#include <gtest/gtest.h>

namespace arealist {
namespace {

TEST(GridTerminal, TextWrapsAtColumn80AndScrollsTheWindow) {
  GridTerminal grid(24, {});
  grid.setWindow(1, 24);
  grid.moveTo(24, 79);
  // A takes column 79 and B column 80; the wrap then scrolls both up to row 23.
  grid.writeText("AB");
  EXPECT_EQ(grid.rowText(23, 79, 80), "AB");
  EXPECT_EQ(grid.cursorRow(), 24);
  EXPECT_EQ(grid.cursorColumn(), 1);
  ASSERT_EQ(grid.scrolledOff().size(), 1u);
}

TEST(GridTerminal, ClearWindowPaintsOnlyTheWindowInTheBackground) {
  GridTerminal grid(25, {});
  grid.moveTo(25, 1);
  grid.writeText("X");
  grid.setColour(11, 1);
  grid.setWindow(1, 24);
  grid.clearWindow();
  EXPECT_EQ(grid.cell(24, 80), (Cell{' ', 11, 1}));
  EXPECT_EQ(grid.cell(25, 1).character, 'X');
}

TEST(GridTerminal, RenderPlainDropsTrailingBlanksAndConvertsToUtf8) {
  GridTerminal grid(3, {});
  grid.moveTo(2, 1);
  // Blank row 1 stays as an empty line because text follows it; blank row 3 is dropped.
  grid.writeText("\xC9\xCD\xBB  ");
  EXPECT_EQ(grid.renderPlain(), "\n\u2554\u2550\u2557\n");
}

}  // namespace
}  // namespace arealist
