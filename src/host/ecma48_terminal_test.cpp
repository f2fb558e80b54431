#include "host/ecma48_terminal.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

#include "base/cp437.h"

namespace arealist {
namespace {

// Stands in for the terminal's output; read() takes what was written since the last
// read.
class CapturedOutput : public TerminalOutput {
 public:
  void write(std::string_view bytes) override { bytes_.append(bytes); }
  std::string read() { return std::exchange(bytes_, std::string()); }

 private:
  std::string bytes_;
};

TerminalSetup terminalOf(int columns, int rows, bool colour = true) {
  return TerminalSetup{true, rows, columns, colour};
}

// The output since the last call, with the terminal's buffer written out.
std::string drain(Ecma48Terminal& terminal, CapturedOutput& output) {
  terminal.flush();
  return output.read();
}

TEST(SgrForColour, EveryPcColourOnEveryBackground) {
  // PC 0-15 as the terminal's foreground codes, PC 0-7 as its background codes.
  const std::array<const char*, 16> foreground = {"30", "34", "32", "36", "31", "35", "33", "37",
                                                  "90", "94", "92", "96", "91", "95", "93", "97"};
  const std::array<const char*, 8> background = {"40", "44", "42", "46", "41", "45", "43", "47"};
  for (int fg = 0; fg < 32; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      std::string expected = std::string("\x1b[0") + (fg >= 16 ? ";5" : "") + ";" +
                             foreground[static_cast<std::size_t>(fg % 16)] + ";" +
                             background[static_cast<std::size_t>(bg)] + "m";
      EXPECT_EQ(sgrForColour(fg, bg, true), expected) << "fg " << fg << " bg " << bg;
    }
  }
}

TEST(SgrForColour, NamedPairs) {
  EXPECT_EQ(sgrForColour(1, 1, true), "\x1b[0;34;44m");   // PC blue
  EXPECT_EQ(sgrForColour(14, 1, true), "\x1b[0;93;44m");  // yellow on blue
  EXPECT_EQ(sgrForColour(30, 1, true), "\x1b[0;5;93;44m");
  EXPECT_EQ(sgrForColour(11, 1, true), "\x1b[0;96;44m");
  EXPECT_EQ(sgrForColour(7, 0, true), "\x1b[0;37;40m");
}

TEST(SgrForColour, MonochromeUsesAttributesOnly) {
  struct Case {
    int fg, bg;
    const char* sgr;
  } cases[] = {
      {7, 0, "\x1b[0m"},    {15, 0, "\x1b[0;1m"}, {31, 0, "\x1b[0;1;5m"},
      {23, 0, "\x1b[0;5m"}, {0, 7, "\x1b[0;7m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sgrForColour(c.fg, c.bg, false), c.sgr) << c.fg << " on " << c.bg;
  }
}

TEST(ColourAllowed, TermAndNoColor) {
  struct Case {
    const char* term;
    const char* noColor;
    bool colour;
  } cases[] = {
      {nullptr, nullptr, true}, {"xterm-256color", nullptr, true},
      {"dumb", nullptr, false}, {"xterm", "", true},
      {"xterm", "1", false},    {"dumb", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colourAllowed(c.term, c.noColor), c.colour)
        << (c.term ? c.term : "(unset)") << " / " << (c.noColor ? c.noColor : "(unset)");
  }
}

TEST(Ecma48Terminal, ModeAndProbeFollowTheOutput) {
  struct Case {
    TerminalSetup setup;
    bool direct;
    int probedRows;
    int gridRows;
  } cases[] = {
      {{false, 0, 0, true}, false, 24, 24},    // a file or a pipe
      {{true, 24, 80, true}, true, 24, 24},    // the smallest terminal drawn on
      {{true, 60, 200, true}, true, 60, 60},   // a large one
      {{true, 0, 0, true}, true, 0, 24},       // a terminal that cannot tell
      {{true, 50, 79, true}, false, 50, 50},   // too narrow: kept, 50 rows
      {{true, 20, 100, true}, false, 24, 24},  // too short: kept, 24 rows
      // One that cannot address its cursor: kept, as many rows as it has.
      {{true, 30, 80, true, false}, false, 30, 30},
  };
  for (const Case& c : cases) {
    CapturedOutput output;
    Ecma48Terminal terminal(c.setup, output);
    terminal.setFinishHook({});
    EXPECT_EQ(terminal.drawsOnTerminal(), c.direct) << c.setup.columns << "x" << c.setup.rows;
    EXPECT_EQ(terminal.probe().rows, c.probedRows) << c.setup.columns << "x" << c.setup.rows;
    EXPECT_EQ(terminal.model().rows(), c.gridRows) << c.setup.columns << "x" << c.setup.rows;
    EXPECT_EQ(terminal.probe().flags, kColourDisplayBit);
  }
  CapturedOutput output;
  Ecma48Terminal mono(TerminalSetup{true, 25, 80, false}, output);
  EXPECT_EQ(mono.probe().flags, 0);
}

TEST(Ecma48Terminal, PositionsColoursAndWritesUtf8) {
  CapturedOutput output;
  Ecma48Terminal terminal(terminalOf(80, 25), output);
  terminal.moveTo(2, 13);
  terminal.setColour(14, 1);
  terminal.writeText("A\xCD");
  terminal.writeText("B");
  EXPECT_EQ(drain(terminal, output), "\x1b[2;13H\x1b[0;93;44mA\u2550B");
  // Moves are made only when something is written; a change of colour likewise.
  terminal.moveToRow(9);
  terminal.moveToColumn(40);
  terminal.setColour(11, 1);
  terminal.setColour(14, 1);
  terminal.writeText("C");
  EXPECT_EQ(drain(terminal, output), "\x1b[9;40HC");
}

TEST(Ecma48Terminal, WhatIsShownGoesOutAtOnce) {
  // A phase's status row must be on the screen while the phase runs, not only when
  // the run ends.
  CapturedOutput output;
  Ecma48Terminal terminal(terminalOf(80, 25), output);
  terminal.setColour(14, 1);
  terminal.moveTo(8, 28);
  EXPECT_EQ(output.read(), "");  // nothing shown yet
  terminal.writeText("Reading");
  EXPECT_EQ(output.read(), "\x1b[8;28H\x1b[0;93;44mReading");
  terminal.writeLineBreak();
  EXPECT_EQ(output.read(), "\r\n");
  terminal.setWindow(1, 24);
  terminal.clearWindow();
  EXPECT_NE(output.read().find("\x1b[24;1H" + std::string(80, ' ')), std::string::npos);
}

TEST(Ecma48Terminal, ControlBytesShowAsTheirGlyphs) {
  CapturedOutput output;
  Ecma48Terminal terminal(terminalOf(80, 25), output);
  terminal.moveTo(1, 1);
  terminal.setColour(7, 0);
  terminal.writeText("");
  drain(terminal, output);
  std::string controls;
  for (int byte = 0; byte < 32; ++byte) {
    controls.push_back(static_cast<char>(byte));
  }
  controls.push_back('\x7f');
  terminal.writeText(controls);
  std::string written = drain(terminal, output);
  // 33 characters on row 1: no cursor move, no control byte of any kind.
  std::string expected;
  for (char c : controls) {
    appendUtf8(expected, cp437ToCodePoint(static_cast<unsigned char>(c)));
  }
  EXPECT_EQ(written.substr(written.size() - expected.size()), expected);
  for (char c : written.substr(written.size() - expected.size())) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << "control byte " << int(byte);
  }
  EXPECT_EQ(written.size(), expected.size() + std::string("\x1b[1;1H\x1b[0;37;40m").size());
  EXPECT_EQ(cp437ToUtf8("\x01\x07\x1b\x7f"), "\u263A\u2022\u2190\u2302");
}

TEST(Ecma48Terminal, TextWrapsAtColumn80OnAWiderTerminal) {
  CapturedOutput output;
  Ecma48Terminal terminal(terminalOf(132, 30), output);
  terminal.setColour(7, 0);
  terminal.moveTo(3, 79);
  terminal.writeText("XYZ");
  EXPECT_EQ(drain(terminal, output), "\x1b[3;79H\x1b[0;37;40mXY\r\nZ");
  EXPECT_EQ(terminal.model().cursorRow(), 4);
  EXPECT_EQ(terminal.model().cursorColumn(), 2);
}

TEST(Ecma48Terminal, LineBreakAtTheWindowEndScrollsTheWindow) {
  CapturedOutput output;
  Ecma48Terminal terminal(terminalOf(80, 25), output);
  terminal.setColour(11, 1);
  terminal.setWindow(2, 5);
  EXPECT_EQ(drain(terminal, output), "\x1b[2;5r");
  terminal.moveTo(5, 1);
  terminal.writeText("last");
  terminal.writeLineBreak();
  // The scroll region moves the window's rows up; the new last row is painted in
  // the current colour, and the cursor stands at its start.
  EXPECT_EQ(drain(terminal, output),
            "\x1b[5;1H\x1b[0;96;44mlast\r\n\x1b[5;1H" + std::string(80, ' '));
  EXPECT_EQ(terminal.model().rowText(4, 1, 4), "last");
  terminal.writeText("n");
  EXPECT_EQ(drain(terminal, output), "\x1b[5;1Hn");

  // On a wider terminal the new row is painted across its whole width.
  CapturedOutput wideOutput;
  Ecma48Terminal wide(terminalOf(132, 25), wideOutput);
  wide.setColour(11, 1);
  wide.setWindow(2, 5);
  wide.moveTo(5, 1);
  wide.writeLineBreak();
  EXPECT_EQ(drain(wide, wideOutput),
            "\x1b[2;5r\x1b[5;1H\x1b[0;96;44m\r\n\x1b[5;1H" + std::string(132, ' '));
}

TEST(Ecma48Terminal, ClearingAWindowPaintsItsRowsWithBlanks) {
  // The whole width of each row: on a wider terminal nothing that was shown before
  // the run stays beside the frame.
  const struct {
    int columns;
    std::size_t blanks;
  } cases[] = {{80, 80}, {132, 132}, {0, 80}};
  for (const auto& c : cases) {
    CapturedOutput output;
    Ecma48Terminal terminal(terminalOf(c.columns, 25), output);
    terminal.setColour(11, 1);
    terminal.setWindow(1, 24);
    terminal.clearWindow();
    std::string expected = "\x1b[1;24r";
    for (int row = 1; row <= 24; ++row) {
      expected += "\x1b[" + std::to_string(row) + ";1H";
      if (row == 1) {
        expected += "\x1b[0;96;44m";
      }
      expected += std::string(c.blanks, ' ');
    }
    EXPECT_EQ(drain(terminal, output), expected) << c.columns << " columns";
    terminal.writeText("x");  // the cursor is placed again after the last column
    EXPECT_EQ(drain(terminal, output), "\x1b[1;1Hx") << c.columns << " columns";
  }
}

TEST(Ecma48Terminal, FinishResetsTheAttributesAndRunsTheHookOnce) {
  CapturedOutput output;
  int hooks = 0;
  Ecma48Terminal terminal(terminalOf(80, 25), output);
  terminal.setFinishHook([&hooks] { ++hooks; });
  terminal.setColour(7, 0);
  terminal.moveTo(25, 79);
  terminal.writeLineBreak();
  terminal.finish();
  terminal.finish();
  EXPECT_EQ(output.read(),
            "\x1b[25;79H\x1b[0;37;40m\r\n\x1b[25;1H" + std::string(80, ' ') + "\x1b[25;1H\x1b[0m");
  EXPECT_EQ(hooks, 1);
}

TEST(Ecma48Terminal, BellAndHandBack) {
  CapturedOutput output;
  Ecma48Terminal terminal(terminalOf(80, 25), output);
  terminal.bell();
  terminal.bell();
  EXPECT_EQ(output.read(), "\a\a");
  EXPECT_EQ(terminal.handBackSequence(), "\x1b[0m\x1b[r\x1b[25;1H\r\n");
}

TEST(Ecma48Terminal, RepaintAfterContinueDrawsTheModelAgain) {
  CapturedOutput output;
  Ecma48Terminal terminal(terminalOf(80, 24), output);
  bool continued = false;
  terminal.setRepaintCheck([&continued] { return std::exchange(continued, false); });
  terminal.setColour(14, 1);
  terminal.setWindow(1, 24);
  terminal.moveTo(6, 3);
  terminal.writeText("Board");
  drain(terminal, output);
  continued = true;
  terminal.moveTo(7, 1);
  std::string painted = drain(terminal, output);
  ASSERT_EQ(painted.rfind("\x1b[0m\x1b[r\x1b[2J", 0), 0u);
  // Row 5 ended in 7 on 0, so row 6 starts without a colour change.
  std::string row6 = "\x1b[6;1H  " + sgrForColour(14, 1, true) + "Board" +
                     sgrForColour(7, 0, true) + std::string(73, ' ');
  EXPECT_NE(painted.find(row6), std::string::npos);
  EXPECT_EQ(painted.substr(painted.size() - 7), "\x1b[1;24r");
  terminal.writeText("x");
  EXPECT_EQ(drain(terminal, output), "\x1b[7;1H" + sgrForColour(14, 1, true) + "x");
}

TEST(Ecma48Terminal, WithoutATerminalTheScreenIsWrittenOnceAsPlainLines) {
  CapturedOutput output;
  {
    Ecma48Terminal terminal(TerminalSetup{false, 0, 0, true}, output);
    terminal.setColour(14, 1);
    terminal.moveTo(1, 1);
    terminal.writeText("\xC9\xCD\xBB");
    terminal.moveTo(3, 5);
    terminal.writeText("hi\x01  ");
    terminal.bell();
    terminal.flush();
    EXPECT_EQ(output.read(), "");
    terminal.finish();
  }
  EXPECT_EQ(output.read(), "\u2554\u2550\u2557\n\n    hi\u263A\n");
}

// A quiet run that succeeded: the screen kept for a file or a pipe is not written; on
// a terminal, kept (small) or drawn, the screen is shown as always.
TEST(Ecma48Terminal, ADroppedScreenIsWrittenOnlyToATerminal) {
  struct Case {
    TerminalSetup setup;
    bool written;
  } cases[] = {
      {TerminalSetup{false, 0, 0, true}, false},
      {TerminalSetup{true, 10, 40, true}, true},
      {terminalOf(80, 24), true},
  };
  for (const Case& c : cases) {
    CapturedOutput output;
    int hooks = 0;
    Ecma48Terminal terminal(c.setup, output);
    terminal.setFinishHook([&hooks] { ++hooks; });
    terminal.moveTo(3, 5);
    terminal.writeText("Output files are complete");
    terminal.dropUnwatchedScreen();
    terminal.finish();
    const std::string written = output.read();
    EXPECT_EQ(written.find("Output files are complete") != std::string::npos, c.written)
        << c.setup.isTerminal << " " << c.setup.columns;
    EXPECT_EQ(written.empty(), !c.written);
    EXPECT_EQ(hooks, 1);
  }
}

}  // namespace
}  // namespace arealist
