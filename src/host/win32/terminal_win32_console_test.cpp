// The Windows terminal on a real console (wine's under the build's console runner):
// each test draws on a screen buffer of its own and reads the cells back.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/win32/scratch_console_win32.h"
#include "host/win32/speaker_win32.h"
#include "host/win32/terminal_win32.h"

namespace arealist {
namespace {

using testing::ConsoleTest;
using testing::kMarker;
using testing::ScratchConsole;

constexpr WORD kGrey = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;

// The terminal on `console`, in colour whatever the environment says.
ConsoleSetup colourSetup(const ScratchConsole& console) {
  ConsoleSetup setup = probeConsoleSetup(console.handle());
  // With NO_COLOR set where the tests run, the probe would turn colour off and the attribute
  // checks would fail.
  setup.colour = true;
  return setup;
}

// Buffer row y from column 0, as many characters as `expected` has.
std::wstring startOfRow(const ScratchConsole& console, int y, const std::wstring& expected) {
  // The column range of text() is inclusive, hence the 1 taken off.
  return console.text(y, 0, static_cast<int>(expected.size()) - 1);
}

using TerminalOnConsole = ConsoleTest;

TEST_F(TerminalOnConsole, TheProbeTellsTheWindowOfTheBuffer) {
  // 0x1F differs from the default attributes of ConsoleSetup, so finding it proves that the
  // colours were read from the buffer.
  ScratchConsole console(100, 60, 10, 30, 0x1F);
  ASSERT_TRUE(console.ok());
  ConsoleSetup setup = probeConsoleSetup(console.handle());
  EXPECT_TRUE(setup.isConsole);
  EXPECT_EQ(setup.rows, 30);
  EXPECT_EQ(setup.columns, 100);
  EXPECT_EQ(setup.windowTop, 10);
  EXPECT_EQ(setup.foundAttributes, 0x1F);
  Win32Terminal terminal(colourSetup(console));
  EXPECT_TRUE(terminal.drawsOnConsole());
  EXPECT_EQ(terminal.probe().rows, 30);
  EXPECT_EQ(terminal.probe().flags & kColourDisplayBit, kColourDisplayBit);
}

TEST_F(TerminalOnConsole, ScreenRowOneIsTheWindowsTopRowAndEveryCharacterGoesThroughTheTable) {
  ScratchConsole console(80, 60, 10, 25);
  ASSERT_TRUE(console.ok());
  Win32Terminal terminal(colourSetup(console));
  terminal.setColour(14, 1);
  terminal.moveTo(1, 1);
  terminal.writeText("\xC9\xCD\xBB");
  terminal.setColour(28, 4);  // blinking light red on red
  // Three characters from column 77 end at 79, which leaves the last cell of the screen free and
  // so causes no scroll.
  terminal.moveTo(25, 77);
  // The length is given because the text ends in a zero character, at which a plain C string would
  // stop.
  terminal.writeText(std::string("\x01\x7F\x00", 3));

  EXPECT_EQ(startOfRow(console, 10, L"\u2554\u2550\u2557."), L"\u2554\u2550\u2557.");
  EXPECT_EQ(console.attribute(0, 10), 0x1E);
  // The zero character is drawn as a blank, while the '.' after it is the fill of a cell that was
  // not written.
  EXPECT_EQ(console.text(34, 76, 79), L"\u263A\u2302 .");
  // 28 is 12 blinking: 0x0C on red 0x40, with the intense background in place of the blink, 0xCC
  // in all.
  EXPECT_EQ(console.attribute(76, 34), 0x4C | BACKGROUND_INTENSITY);
  EXPECT_EQ(console.character(0, 9), kMarker) << "above the window";
  EXPECT_EQ(console.character(0, 35), kMarker) << "below the window";
  EXPECT_EQ(console.info().wAttributes, kGrey) << "the console's own colour is left alone";
}

TEST_F(TerminalOnConsole, TheCursorIsWhereTheScreenHasIt) {
  ScratchConsole console(80, 30, 2, 25);
  ASSERT_TRUE(console.ok());
  Win32Terminal terminal(colourSetup(console));
  terminal.moveTo(7, 12);
  EXPECT_EQ(console.info().dwCursorPosition.X, 11);
  // The window starts at buffer row 2, so screen row 7 is 2 + 7 - 1 = 8.
  EXPECT_EQ(console.info().dwCursorPosition.Y, 8);
  terminal.writeText("abc");
  EXPECT_EQ(console.info().dwCursorPosition.X, 14);
}

TEST_F(TerminalOnConsole, TextWrapsAtColumn80OnAWiderConsole) {
  ScratchConsole console(100, 25, 0, 25);
  ASSERT_TRUE(console.ok());
  Win32Terminal terminal(colourSetup(console));
  terminal.moveTo(3, 79);
  // "ab" takes columns 79 and 80, "cd" the start of row 4. Buffer column 80 exists on this console
  // and must keep its fill.
  terminal.writeText("abcd");
  EXPECT_EQ(console.text(2, 78, 80), L"ab.");
  EXPECT_EQ(console.text(3, 0, 2), L"cd.");
}

TEST_F(TerminalOnConsole, AScrolledWindowMovesItsRowsAcrossTheWholeWidth) {
  ScratchConsole console(100, 25, 0, 25);
  ASSERT_TRUE(console.ok());
  Win32Terminal terminal(colourSetup(console));
  for (int row = 2; row <= 6; ++row) {
    terminal.moveTo(row, 1);
    terminal.writeText("row" + std::to_string(row));
  }
  // Screen rows 3 to 5 are buffer rows 2 to 4. "row3" scrolls out, "row4" and "row5" move up one,
  // and buffer row 4 becomes the blank one.
  terminal.setWindow(3, 5);
  terminal.setColour(15, 2);
  terminal.moveTo(5, 1);
  terminal.writeLineBreak();

  EXPECT_EQ(startOfRow(console, 1, L"row2"), L"row2");
  EXPECT_EQ(startOfRow(console, 2, L"row4"), L"row4");
  EXPECT_EQ(startOfRow(console, 3, L"row5"), L"row5");
  EXPECT_EQ(console.text(4, 0, 99), std::wstring(100, L' ')) << "the new row, to the right edge";
  // The blank row has the colour set at the line break, 15 on 2, and not the colour in which the
  // rows were written.
  EXPECT_EQ(console.attribute(99, 4), 0x2F);
  EXPECT_EQ(startOfRow(console, 5, L"row6"), L"row6");
  EXPECT_EQ(console.character(90, 5), kMarker);
}

TEST_F(TerminalOnConsole, TextThroughTheWindowsLastCellMovesUpWithItsRow) {
  ScratchConsole console(80, 25, 0, 25);
  ASSERT_TRUE(console.ok());
  Win32Terminal terminal(colourSetup(console));
  terminal.setWindow(3, 5);
  terminal.moveTo(5, 78);
  // "xyZ" fills columns 78 to 80 of the window's bottom row, so Z makes it scroll in mid-text. Z
  // must reach the console before the scroll, or it would be missing from the row that moved up.
  terminal.writeText("xyZde");
  EXPECT_EQ(console.text(3, 77, 79), L"xyZ");
  // The third cell is a blank and not the fill character, which shows that the new row was cleared
  // before "de" was drawn.
  EXPECT_EQ(console.text(4, 0, 2), L"de ");
  EXPECT_EQ(terminal.model().rowText(4, 78, 80), "xyZ");
}

TEST_F(TerminalOnConsole, ClearingTheWindowPaintsItsRowsInTheBackgroundAcrossTheWholeWidth) {
  ScratchConsole console(100, 25, 0, 25);
  ASSERT_TRUE(console.ok());
  Win32Terminal terminal(colourSetup(console));
  terminal.setWindow(2, 3);
  terminal.setColour(7, 1);
  terminal.clearWindow();
  for (int y : {1, 2}) {
    EXPECT_EQ(console.text(y, 0, 99), std::wstring(100, L' ')) << y;
    EXPECT_EQ(console.attribute(0, y), 0x17) << y;
    EXPECT_EQ(console.attribute(99, y), 0x17) << y;
  }
  // Buffer rows 0 and 3 border the window, which is rows 1 and 2 here.
  EXPECT_EQ(console.character(0, 0), kMarker);
  EXPECT_EQ(console.character(0, 3), kMarker);
}

// Two rows of text, then a line break on the last row of a screen whose window is the
// whole screen.
void scrollTheWholeScreen(Win32Terminal& terminal) {
  terminal.moveTo(1, 1);
  terminal.writeText("top");
  terminal.moveTo(2, 1);
  terminal.writeText("second");
  // The row count comes from the model, so that the break falls on the last row whatever the
  // console's height.
  terminal.moveTo(terminal.model().rows(), 1);
  terminal.writeLineBreak();
}

TEST_F(TerminalOnConsole, AWholeScreenScrollLeavesTheTopRowAboveTheWindowWhereThereIsRoom) {
  // The window ends at buffer row 34 of 60, so the screen can move down a row without losing one.
  ScratchConsole console(80, 60, 10, 25);
  ASSERT_TRUE(console.ok());
  Win32Terminal terminal(colourSetup(console));
  scrollTheWholeScreen(terminal);

  EXPECT_EQ(startOfRow(console, 10, L"top"), L"top") << "kept in the console's history";
  EXPECT_EQ(console.info().srWindow.Top, 11);
  EXPECT_EQ(console.text(35, 0, 79), std::wstring(80, L' '));
  terminal.moveTo(1, 1);
  terminal.writeText("X");
  // "second" was not copied: the origin moved down to it. Screen row 1 is now buffer row 11, and X
  // replaces the first letter there.
  EXPECT_EQ(startOfRow(console, 11, L"Xecond"), L"Xecond");
}

TEST_F(TerminalOnConsole, AWholeScreenScrollOnAFullBufferDropsItsOldestRow) {
  // Buffer and window are both 25 rows high, so there is no row below and the contents must move
  // instead.
  ScratchConsole console(80, 25, 0, 25);
  ASSERT_TRUE(console.ok());
  Win32Terminal terminal(colourSetup(console));
  scrollTheWholeScreen(terminal);

  EXPECT_EQ(startOfRow(console, 0, L"second"), L"second");
  EXPECT_EQ(console.text(24, 0, 79), std::wstring(80, L' '));
  EXPECT_EQ(console.info().srWindow.Top, 0);
}

TEST_F(TerminalOnConsole, FinishLeavesTheCursorWhereTheScreenEndsAndTheColoursAsFound) {
  ScratchConsole console(80, 60, 0, 25, 0x1F);
  ASSERT_TRUE(console.ok());
  Win32Terminal terminal(colourSetup(console));
  int hooks = 0;
  terminal.setFinishHook([&hooks] { ++hooks; });
  terminal.setColour(14, 4);
  // A break on row 24 of 25 moves to the last row without scrolling, which leaves the cursor at
  // buffer row 24.
  terminal.moveTo(24, 1);
  terminal.writeText("last");
  terminal.writeLineBreak();
  terminal.finish();
  // The second call must not run the hook again; the count below stays at 1.
  terminal.finish();

  EXPECT_EQ(console.info().dwCursorPosition.X, 0);
  EXPECT_EQ(console.info().dwCursorPosition.Y, 24);
  EXPECT_EQ(console.info().wAttributes, 0x1F);
  EXPECT_EQ(hooks, 1);
}

TEST_F(TerminalOnConsole, AHandedBackConsoleGetsAFreshRowBelowTheScreenAndNothingMore) {
  ScratchConsole console(80, 60, 0, 25);
  ASSERT_TRUE(console.ok());
  Win32Terminal terminal(colourSetup(console));
  terminal.moveTo(5, 10);
  terminal.writeText("shown");
  terminal.handBack();
  EXPECT_EQ(console.info().dwCursorPosition.X, 0);
  // The hand back puts the cursor on screen row 25, buffer row 24, and its line break moves it to
  // 25.
  EXPECT_EQ(console.info().dwCursorPosition.Y, 25);

  // From here on the operations reach the model alone. The untouched cell at the top left and the
  // unmoved cursor show that neither text nor clearing got through.
  terminal.moveTo(1, 1);
  terminal.writeText("late");
  terminal.clearWindow();
  terminal.finish();
  EXPECT_EQ(console.text(4, 9, 13), L"shown");
  EXPECT_EQ(console.character(0, 0), kMarker);
  EXPECT_EQ(console.info().dwCursorPosition.Y, 25);
}

TEST_F(TerminalOnConsole, ANarrowConsoleGetsThePlainScreenAtTheEnd) {
  // One column short of the 80 needed for direct drawing. The 25 rows exceed the minimum of 24, so
  // the grid keeps them.
  ScratchConsole console(79, 40, 0, 25);
  ASSERT_TRUE(console.ok());
  Win32Terminal terminal(colourSetup(console));
  EXPECT_FALSE(terminal.drawsOnConsole());
  EXPECT_EQ(terminal.probe().rows, 25);
  terminal.setColour(14, 1);
  terminal.moveTo(1, 1);
  terminal.writeText("\xC9 Hello");
  terminal.moveTo(2, 3);
  terminal.writeText("there");
  EXPECT_EQ(console.character(0, 0), kMarker) << "nothing is drawn before the end";
  terminal.finish();
  // The '.' after the text is the console's old fill: trailing blanks are left out, so nothing
  // overwrites it.
  EXPECT_EQ(startOfRow(console, 0, L"\u2554 Hello."), L"\u2554 Hello.");
  EXPECT_EQ(startOfRow(console, 1, L"  there."), L"  there.");
  EXPECT_EQ(console.attribute(0, 0), kGrey) << "plain text, in the console's colours";
  EXPECT_EQ(console.info().dwCursorPosition.Y, 2);
}

// Records tones instead of sounding them. The callable from call() holds a pointer to this object,
// which therefore has to outlive the speaker that uses it.
struct Beeps {
  std::vector<std::pair<DWORD, DWORD>> tones;
  BeepCall call() {
    return [this](DWORD frequency, DWORD milliseconds) {
      tones.emplace_back(frequency, milliseconds);
    };
  }
};

using SpeakerOnConsole = ConsoleTest;

TEST_F(SpeakerOnConsole, ATonesLengthIsItsTicksAndItEndsWithTheScreen) {
  ScratchConsole console(80, 25, 0, 25);
  ASSERT_TRUE(console.ok());
  Win32Terminal terminal(colourSetup(console));
  Beeps beeps;
  Win32Speaker speaker(terminal, beeps.call());
  // A tick is 1/18.2 second: 2 ticks are about 110 ms and 182 ticks 10000 ms. 10 Hz is raised to
  // 37, the lowest frequency that Beep takes, and a length of 0 sounds nothing.
  speaker.tone(660, 2);
  speaker.tone(10, 182);
  speaker.tone(550, 0);
  terminal.finish();
  // After finish() the terminal no longer holds the console, so this tone is missing from the
  // expected list.
  speaker.tone(550, 2);
  using Tone = std::pair<DWORD, DWORD>;
  EXPECT_EQ(beeps.tones, (std::vector<Tone>{{660, 110}, {37, 10000}}));
}

}  // namespace
}  // namespace arealist
