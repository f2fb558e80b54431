/*
 * Runs Screen against a terminal kept as a grid of cells and against a fake keyboard and clock.
 * The drawing tests set BannerLines before they call setupScreen, which reads them, and then
 * compare cells, colours and cursor with the expected layout. The pause tests look at counts
 * instead: a tenth that no key interrupts costs one wait in the keyboard and two readings of the
 * clock. State does not carry over between cases, because each case builds its own grid, keyboard,
 * clock and Screen.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/grid_terminal.h"
#include "testing/fakes.h"

namespace arealist {
namespace {

constexpr DisplayProbe kMono{24, 0};
constexpr DisplayProbe kColour{24, kColourDisplayBit};
// 55 characters with the blank at either end, so centring starts it at 40 - 55 / 2 = 13 and ends
// it at column 67.
const std::string kBanner1 = " AREALIST version 1.30, for Wildcat 3.x BBS data files ";

// The bytes are spelled out instead of taken from the cp437 constants, so a changed constant makes
// the frame tests fail.
std::string frameLine(char left, char right) {
  return std::string(1, left) + std::string(77, '\xCD') + std::string(1, right);
}

// Screen keeps references to the other three members, so it is declared last: they are built
// before it and destroyed after it. A copy of the fixture would still draw on the original's grid.
struct ScreenFixture {
  // The grid's size and the rows that the probe reports are given separately, so a test can make
  // the grid taller than the display and look at what lies below the window.
  explicit ScreenFixture(int rows = 24, DisplayProbe probe = kMono)
      : grid(rows, probe), clock(36000.0, 0.01), screen(grid, keyboard, clock) {
    keyboard.clock = &clock;
  }
  GridTerminal grid;
  testing::FakeKeyboard keyboard;
  testing::FakeClock clock;
  Screen screen;
};

TEST(SetupScreen, DrawsTheFrameAndTheBannerFromColumn13) {
  ScreenFixture f;
  f.screen.BannerLines = {kBanner1, " second ", " third "};
  f.screen.setupScreen();

  EXPECT_EQ(f.grid.rowText(1, 1, 79), frameLine('\xC9', '\xBB'));
  EXPECT_EQ(f.grid.rowText(24, 1, 79), frameLine('\xC8', '\xBC'));
  // The third banner line stands on row 4, so the separator takes row 5 and replaces the frame's
  // sides there with its joins; the loop below skips that row.
  EXPECT_EQ(f.grid.rowText(5, 1, 79), frameLine('\xCC', '\xB9'));
  for (int row = 2; row <= 23; ++row) {
    if (row == 5) {
      continue;
    }
    EXPECT_EQ(f.grid.cell(row, 1).character, 0xBA) << "row " << row;
    EXPECT_EQ(f.grid.cell(row, 79).character, 0xBA) << "row " << row;
  }
  for (int row = 1; row <= 24; ++row) {
    // The frame stops at column 79, so the last column holds only what clearing the window put
    // there.
    EXPECT_EQ(f.grid.cell(row, 80).character, ' ') << "row " << row;
  }
  EXPECT_EQ(f.grid.rowText(2, 13, 67), kBanner1);
  EXPECT_EQ(f.grid.rowText(2, 2, 12), std::string(11, ' '));
  // 8 characters start at 40 - 4 = 36; the 7 of the third line start at 40 - 3 = 37, as the half
  // is rounded down.
  EXPECT_EQ(f.grid.rowText(3, 36, 43), " second ");
  EXPECT_EQ(f.grid.rowText(4, 37, 43), " third ");
  EXPECT_EQ(f.grid.windowTop(), 1);
  EXPECT_EQ(f.grid.windowBottom(), 24);
}

TEST(SetupScreen, ColourDisplayPaintsTheWindowLightCyanOnBlue) {
  ScreenFixture f(25, DisplayProbe{24, kColourDisplayBit});
  f.grid.moveTo(25, 1);
  f.grid.writeText("below");
  f.screen.BannerLines = {kBanner1, "", ""};
  f.screen.setupScreen();

  // setupScreen asks for 7 on 0, which applyColour turns into 11 on 1 for a colour display. The
  // colour must be set before the window is cleared, or the blank cells checked below would keep
  // the old one.
  EXPECT_EQ(f.grid.cell(1, 1), (Cell{0xC9, 11, 1}));
  EXPECT_EQ(f.grid.cell(2, 13), (Cell{' ', 11, 1}));
  EXPECT_EQ(f.grid.cell(2, 14), (Cell{'A', 11, 1}));
  EXPECT_EQ(f.grid.cell(12, 40), (Cell{' ', 11, 1}));
  EXPECT_EQ(f.grid.cell(24, 80), (Cell{' ', 11, 1}));
  // The row below the window is left as it was.
  EXPECT_EQ(f.grid.rowText(25, 1, 5), "below");
  EXPECT_EQ(f.grid.cell(25, 1).background, 0);
}

TEST(SetupScreen, SeparatorFollowsTheLastBannerLineShown) {
  struct Case {
    std::array<std::string, 3> banner;
    int separatorRow;  // 0: none
  };
  const std::vector<Case> cases = {
      {{"", "", ""}, 0},
      {{kBanner1, "", ""}, 3},
      {{kBanner1, "", "third"}, 5},
      {{"", "second", ""}, 4},
      {{kBanner1, "second", "third"}, 5},
  };
  for (const Case& c : cases) {
    ScreenFixture f;
    f.screen.BannerLines = c.banner;
    f.screen.setupScreen();
    for (int row = 2; row <= 5; ++row) {
      const bool separator = row == c.separatorRow;
      EXPECT_EQ(f.grid.rowText(row, 1, 79) == frameLine('\xCC', '\xB9'), separator)
          << "separator expected on row " << c.separatorRow << ", row " << row;
    }
    if (c.separatorRow == 0) {
      for (int row = 2; row <= 23; ++row) {
        EXPECT_EQ(f.grid.rowText(row, 2, 78), std::string(77, ' ')) << "row " << row;
      }
    }
  }
}

TEST(SetupScreen, RowsComeFromTheProbeAndFewerThanTwoGive24) {
  struct Case {
    std::int16_t probed;
    int gridRows;
    int frameRows;
  };
  // Probed rows of 0 and 1 fall back to 24, while 25 and 50 are taken as they are.
  const Case cases[] = {{0, 30, 24}, {1, 30, 24}, {25, 30, 25}, {50, 50, 50}};
  for (const Case& c : cases) {
    ScreenFixture f(c.gridRows, DisplayProbe{c.probed, 0});
    f.screen.BannerLines = {kBanner1, "", ""};
    f.screen.setupScreen();
    EXPECT_EQ(f.screen.ScreenRows, c.frameRows) << "probe " << c.probed;
    EXPECT_EQ(f.grid.windowBottom(), c.frameRows) << "probe " << c.probed;
    EXPECT_EQ(f.grid.rowText(c.frameRows, 1, 79), frameLine('\xC8', '\xBC'))
        << "probe " << c.probed;
    if (c.frameRows < c.gridRows) {
      EXPECT_EQ(f.grid.rowText(c.frameRows + 1), std::string(80, ' ')) << "probe " << c.probed;
    }
  }
}

TEST(PrintCentred, StartsAtColumn40LessHalfTheLength) {
  // The start is 40 less half the length, rounded down, so lengths 2 and 3 both start at 39. The
  // longest text, 76, covers columns 2 to 77.
  const std::pair<int, int> cases[] = {{1, 40}, {2, 39}, {3, 39}, {55, 13}, {56, 12}, {76, 2}};
  for (auto [length, column] : cases) {
    ScreenFixture f;
    // The cursor is parked on another row, so the text lands correctly only if printCentred sets
    // both row and column itself.
    f.grid.moveTo(9, 70);
    f.screen.printCentred(7, std::string(static_cast<std::size_t>(length), 'x'));
    const std::string row = f.grid.rowText(7);
    // Positions in the string count from 0 and columns from 1; the last character stands in column
    // + length - 1, hence the 2 below.
    EXPECT_EQ(row.find('x'), static_cast<std::size_t>(column - 1)) << "length " << length;
    EXPECT_EQ(row.find_last_of('x'), static_cast<std::size_t>(column + length - 2))
        << "length " << length;
  }
}

TEST(PrintCentred, CutsALongLineTo76AndKeepsTheFrame) {
  ScreenFixture f;
  f.screen.BannerLines = {"", "", ""};
  f.screen.setupScreen();
  std::string eighty;
  for (int i = 0; i < 80; ++i) {
    // The running alphabet shows which end was cut, which a row of equal characters could not.
    eighty.push_back(static_cast<char>('A' + i % 26));
  }
  f.screen.printCentred(9, eighty);
  EXPECT_EQ(f.grid.rowText(9, 2, 77), eighty.substr(0, 76));
  EXPECT_EQ(f.grid.cell(9, 78).character, ' ');
  EXPECT_EQ(f.grid.cell(9, 1).character, 0xBA);
  EXPECT_EQ(f.grid.cell(9, 79).character, 0xBA);
}

TEST(PrintCentred, EmptyLineMovesToColumn40AndWritesNothing) {
  ScreenFixture f;
  f.grid.moveTo(7, 1);
  f.grid.writeText(std::string(80, '#'));
  f.grid.moveTo(9, 5);
  f.screen.printCentred(7, "");
  EXPECT_EQ(f.grid.rowText(7), std::string(80, '#'));
  EXPECT_EQ(f.grid.cursorRow(), 7);
  EXPECT_EQ(f.grid.cursorColumn(), 40);
}

TEST(PrintCentred, LeavesTheRestOfTheRowAsItWas) {
  ScreenFixture f;
  f.grid.moveTo(7, 1);
  f.grid.writeText(std::string(80, '#'));
  f.screen.printCentred(7, "abcd");
  // Four characters start at 40 - 2 = 38 and end at 41, which leaves 37 marks before them and 39
  // after.
  EXPECT_EQ(f.grid.rowText(7), std::string(37, '#') + "abcd" + std::string(39, '#'));
}

TEST(ApplyColour, AdaptsEachPairToTheDisplay) {
  struct Case {
    bool colour;
    std::int16_t fg, bg, wantFg, wantBg;
  };
  // On monochrome the foreground is first reduced to 7, 15 or 31, but a background of 7 or more
  // then forces 0 on 7, so 12 on 7 loses its brightness. On colour only foregrounds 7, 15 and 31
  // and background 0 are replaced; other values pass through.
  const Case cases[] = {
      // Monochrome: the pairs the program asks for, then the other rules.
      {false, 7, 0, 7, 0},
      {false, 15, 0, 15, 0},
      {false, 11, 0, 15, 0},
      {false, 31, 0, 31, 0},
      {false, 0, 0, 7, 0},
      {false, 8, 0, 15, 0},
      {false, 16, 0, 31, 0},
      {false, 20, 0, 31, 0},
      {false, -1, 0, 7, 0},
      {false, 3, 6, 7, 0},
      {false, 12, 7, 0, 7},
      {false, 31, 7, 0, 7},
      {false, 0, 7, 0, 7},
      // Colour.
      {true, 7, 0, 11, 1},
      {true, 15, 0, 14, 1},
      {true, 11, 0, 11, 1},
      {true, 31, 0, 30, 1},
      {true, 12, 0, 12, 1},
      {true, 0, 7, 0, 7},
      {true, 7, 3, 11, 3},
  };
  for (const Case& c : cases) {
    ScreenFixture f(24, c.colour ? kColour : kMono);
    f.screen.applyColour(c.fg, c.bg);
    EXPECT_EQ(f.grid.foreground(), c.wantFg)
        << (c.colour ? "colour " : "mono ") << c.fg << " on " << c.bg;
    EXPECT_EQ(f.grid.background(), c.wantBg)
        << (c.colour ? "colour " : "mono ") << c.fg << " on " << c.bg;
  }
}

TEST(ApplyColour, ProbesTheDisplayEveryTime) {
  ScreenFixture f(24, kMono);
  f.screen.applyColour(15, 0);
  EXPECT_EQ(f.grid.foreground(), 15);
  // The display changes between two equal requests; a probe remembered from the first call would
  // give 15 again.
  f.grid.setProbe(kColour);
  f.screen.applyColour(15, 0);
  EXPECT_EQ(f.grid.foreground(), 14);
  EXPECT_EQ(f.grid.background(), 1);
}

TEST(BlankRows, WritesColumns2To78InTheCurrentColour) {
  ScreenFixture f(26);
  for (int row = 21; row <= 24; ++row) {
    f.grid.moveTo(row, 1);
    f.grid.writeText(std::string(80, 'X'));
  }
  f.grid.setColour(14, 1);
  f.screen.blankRows(22, 23);
  for (int row = 22; row <= 23; ++row) {
    // Columns 1, 79 and 80 keep their marks: blanking writes 77 characters from column 2 and so
    // spares the frame's sides.
    EXPECT_EQ(f.grid.rowText(row), "X" + std::string(77, ' ') + "XX") << "row " << row;
    EXPECT_EQ(f.grid.cell(row, 2), (Cell{' ', 14, 1}));
    // This mark was written before the colour changed, so it shows that blanking does not recolour
    // the side.
    EXPECT_EQ(f.grid.cell(row, 1).background, 0);
  }
  EXPECT_EQ(f.grid.rowText(21), std::string(80, 'X'));
  EXPECT_EQ(f.grid.rowText(24), std::string(80, 'X'));
}

TEST(BlankRows, FirstRowAfterLastWritesNothing) {
  ScreenFixture f;
  f.grid.moveTo(5, 1);
  f.grid.writeText(std::string(80, 'X'));
  f.screen.blankRows(6, 5);
  EXPECT_EQ(f.grid.rowText(5), std::string(80, 'X'));
}

TEST(PauseSeconds, ZeroSecondsReadsNoKeyAndNoClock) {
  ScreenFixture f;
  f.keyboard.keys = {'a'};
  // A count below 1 returns before the keyboard or the clock is touched, so the waiting key is
  // left for a later reader.
  f.screen.pauseSeconds(0);
  EXPECT_EQ(f.keyboard.reads, 0);
  EXPECT_EQ(f.clock.readings, 0);
  EXPECT_EQ(f.keyboard.keys.size(), 1u);
}

TEST(PauseSeconds, AWaitingKeyEndsItAfterTheFirstTenthAndOnlyThatKeyIsUsed) {
  ScreenFixture f;
  f.keyboard.keys = {'a', 'b'};
  const double start = f.clock.now;
  f.screen.pauseSeconds(5);
  // The first wait takes 'a' and sets the count from 49 to 0, so no second wait follows that could
  // swallow 'b'.
  EXPECT_EQ(f.keyboard.reads, 1);
  ASSERT_EQ(f.keyboard.keys.size(), 1u);
  EXPECT_EQ(f.keyboard.keys.front(), 'b');
  EXPECT_LE(f.clock.now - start, 0.12);
}

TEST(PauseSeconds, WithoutAKeyItWaitsOneTenthPerReadOfTheKeyboard) {
  struct Case {
    std::int16_t seconds;
    double start;  // time of day at the start
    int tenths;
  };
  // In the last case the reading starts at 975 and wraps to 0 after 25 of the 50 tenths. The pause
  // only asks whether the reading differs from the one before, so the wrap neither shortens nor
  // prolongs it.
  const Case cases[] = {
      {5, 36000.0, 50},
      {15, 36000.0, 150},
      {5, 36097.5, 50},  // the reading passes 999 and starts again at 0
  };
  for (const Case& c : cases) {
    ScreenFixture f;
    f.clock.now = c.start;
    f.screen.pauseSeconds(c.seconds);
    EXPECT_EQ(f.keyboard.reads, c.tenths) << c.seconds << " s from " << c.start;
    // The reading is rounded, so from 36000.0 it changes at 36000.05 already. The first tenth can
    // thus be about half as long as the others, which the tolerance allows for.
    EXPECT_NEAR(f.clock.now - c.start, c.tenths / 10.0, 0.1) << c.seconds << " s from " << c.start;
  }
}

// Between two tenths the pause waits in the keyboard, not on the clock: two readings
// of the clock per tenth, one when the tenth begins and one when the wait is over.
TEST(PauseSeconds, EachTenthIsOneWaitInTheKeyboard) {
  ScreenFixture f;
  const double start = f.clock.now;
  f.screen.pauseSeconds(15);
  EXPECT_EQ(f.keyboard.reads, 150);
  // 15 seconds are 150 tenths with two readings each. A wait that ended before the reading changed
  // would have to be repeated and would raise both counts.
  EXPECT_EQ(f.clock.readings, 300);
  EXPECT_NEAR(f.clock.now - start, 15.0, 0.1);
}

TEST(PauseSeconds, AKeyTypedDuringThePauseEndsItInThatTenth) {
  ScreenFixture f;
  const double start = f.clock.now;
  // The key comes with the clock's 21st reading, as the eleventh tenth begins.
  f.clock.onReading = [&f](long reading) {
    if (reading == 21) {
      f.keyboard.keys = {'k', 'l'};
    }
  };
  f.screen.pauseSeconds(5);
  // Ten waits run out in readings 1 to 20, about one second; the eleventh takes 'k' and leaves 'l'
  // unread.
  EXPECT_EQ(f.keyboard.reads, 11);
  ASSERT_EQ(f.keyboard.keys.size(), 1u);
  EXPECT_EQ(f.keyboard.keys.front(), 'l');
  EXPECT_NEAR(f.clock.now - start, 1.0, 0.1);
}

// A screen on no terminal: nobody can read the report or press a key, so nothing is
// waited for, and a key typed ahead stays where it is.
class UnwatchedGrid : public GridTerminal {
 public:
  using GridTerminal::GridTerminal;
  // pauseSeconds asks this after checking the count and before its first wait.
  bool watched() override { return false; }
};

TEST(PauseSeconds, NobodyWatchingMeansNoPause) {
  // ScreenFixture holds a plain GridTerminal by value, so the parts are joined by hand here.
  UnwatchedGrid grid(24, kMono);
  testing::FakeKeyboard keyboard;
  testing::FakeClock clock;
  keyboard.clock = &clock;
  keyboard.keys = {'a'};
  Screen screen(grid, keyboard, clock);
  for (int seconds : {5, 15}) {
    screen.pauseSeconds(static_cast<std::int16_t>(seconds));
  }
  EXPECT_EQ(keyboard.reads, 0);
  EXPECT_EQ(clock.readings, 0);
  EXPECT_EQ(keyboard.keys.size(), 1u);
}

TEST(PauseSeconds, TheCountIsKeptInSixteenBits) {
  ScreenFixture f;
  // 3277 seconds are 32770 tenths, which a 16-bit count holds as a negative number.
  f.screen.pauseSeconds(3277);
  // 32770 - 65536 gives -32766, which is below 1 and returns at once; 3276 seconds, or 32760
  // tenths, is the longest pause that fits.
  EXPECT_EQ(f.keyboard.reads, 0);
  EXPECT_EQ(f.clock.readings, 0);
}

}  // namespace
}  // namespace arealist
