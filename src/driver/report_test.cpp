/*
 * Throws chosen failures into the driver's failure handling and checks the rows, colours, alarm,
 * pause and exit status they leave behind. A ReportFixture supplies a screen in mid-run on fake
 * devices, and its end() passes a throwing function to runReportingFailures and then calls
 * endProgram, so a test sees the report and the ending together. Tests of the ending alone call
 * endProgram directly. RunState carries the outcome between the two calls: FailureReported makes
 * the exit status 1 instead of 0, while RuntimeHandlerArmed and Reporting decide whether an
 * unexpected failure gets a report at all.
 */
#include "driver/ending.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/failures.h"
#include "driver/run_state.h"
#include "host/grid_terminal.h"
#include "testing/fake_console.h"
#include "testing/fake_host_files.h"
#include "testing/fakes.h"
#include "testing/screen_rows.h"

namespace arealist {
namespace {

using TestFileSystem = testing::FakeFileSystem;
using testing::centred;
using testing::kBlank;

// The first number is the row count the display reports; the second holds the colour bit or not.
// The fatal report's text is 15 on 0 with this probe and 14 on 1 with kColour.
constexpr DisplayProbe kMono{24, 0};
constexpr DisplayProbe kColour{24, kColourDisplayBit};
// The runtime and fatal reports must sound exactly these two tones in this order; the service
// report sounds none.
const std::vector<std::pair<int, int>> kAlarm = {{660, 2}, {550, 2}};

// Counts the endings and can be told to fail chosen console calls.
class TestTerminal : public GridTerminal {
 public:
  using GridTerminal::GridTerminal;
  void finish() override {
    ++finishes;
    GridTerminal::finish();
  }
  void resetWindow() override {
    // Throws before the base call, so a failed step leaves the grid as it was.
    if (failResetWindow) {
      throw UnexpectedFailure(kErrorDeviceIo);
    }
    GridTerminal::resetWindow();
  }
  void writeLineBreak() override {
    if (failLineBreak) {
      throw UnexpectedFailure(kErrorDeviceIo);
    }
    GridTerminal::writeLineBreak();
  }
  // Tests expect exactly 1 here: a failed report or a failed ending step must neither skip
  // finish() nor repeat it.
  int finishes = 0;
  bool failResetWindow = false;
  bool failLineBreak = false;
};

// A run in the middle of its phases: the frame drawn, phase rows shown, the colour
// in force the active pair.
struct ReportFixture : testing::FakeConsoleOf<TestTerminal> {
  explicit ReportFixture(DisplayProbe probe = kMono, int rows = 25)
      : FakeConsoleOf(rows, probe), state(platformOn(files)) {
    clock.step = 0.01;
    Screen& screen = state.screen;
    screen.BannerLines = {" AREALIST ", "", ""};
    screen.setupScreen();
    for (int row = 8; row <= 10; ++row) {
      screen.applyColour(15, 0);
      screen.printCentred(static_cast<std::int16_t>(row), "phase " + std::to_string(row));
    }
    // Replaces "phase 10" on the same row. The new text has 25 characters against 8, and both are
    // centred, so nothing of the old one shows at the sides.
    screen.printCentred(10, "Reading CONFDESC.DAT info");
    state.RuntimeHandlerArmed = true;
  }

  // Hands the failure that `fail` throws to the driver's failure handler, then ends
  // the run; returns the exit status it ends with.
  int end(const std::function<void()>& fail) {
    // True means that `fail` returned without throwing, so there would be no report to check.
    // ADD_FAILURE is used because the fatal assertions need a function returning void; -1 also
    // differs from the 0 and 1 a run ends with.
    if (runReportingFailures(state, fail)) {
      ADD_FAILURE() << "nothing failed";
      return -1;
    }
    return endProgram(state);
  }

  TestTerminal& grid = terminal;
  // Members are built in the order they are declared, so `files` must stay above `state`, whose
  // platform is made on it.
  TestFileSystem files;
  RunState state;
};

// Three groups of errors: 5, 53 and 69 show the traceback number and pause 5 seconds; 70 to 72
// show a notice about the disk or directory and pause 15; 73 and 76 show the context alone and do
// not pause. The alarm sounds for all of them.
TEST(ReportRuntimeError, EachKindShowsItsRowsAndPauses) {
  struct Case {
    std::int16_t number;
    std::string context;
    std::string row20, row21, row22, row23;
    // Expected keyboard reads, one for each tenth of a second of the pause: 5 seconds give 50, 15
    // seconds give 150.
    int tenths;
    bool whiteNotice;  // row 23 in 7 on 0
  };
  const std::string kWriting = "ERROR writing C:\\BBS\\CONF.TXT";
  const std::string kFive = " Program will terminate in 5 seconds - or strike any key ";
  const std::string kFifteen = "Program will terminate in 15 seconds - or strike any key";
  const std::string kWriteDown = ">>PLEASE WRITE DOWN THE ERROR INFORMATION<<";
  const Case cases[] = {
      {53, kWriting, kWriting, " ++ TRACEBACK: 53", kWriteDown, kFive, 50, false},
      {5, "", "", " ++ TRACEBACK: 5", kWriteDown, kFive, 50, false},
      {69, kWriting, kWriting, " ++ TRACEBACK: 69", kWriteDown, kFive, 50, false},
      {70, kWriting, kWriting, "", "DOS REFUSES ACCESS TO TARGET FILE - CHECK DIRECTORY", kFifteen,
       150, true},
      {71, kWriting, kWriting, "", "FLOPPY DISK DOOR IS OPEN - CLOSE IT, THEN START OVER", kFifteen,
       150, true},
      {72, "", "", "", "FAULTY FLOPPY DISK - PLEASE USE ANOTHER", kFifteen, 150, true},
      {73, kWriting, kWriting, "", "", "", 0, false},
      {76, kWriting, kWriting, "", "", "", 0, false},
      // Without a context the disk display shows no text of its own, and nothing left
      // from what was shown before.
      {76, "", "", "", "", "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("error " + std::to_string(c.number) + " context '" + c.context + "'");
    ReportFixture f(kColour);
    f.state.ErrorContext = c.context;
    // Rows 1 to 19 are saved after the fixture has drawn them, to show that the report changes
    // nothing above row 20.
    std::vector<std::string> above;
    for (int row = 1; row <= 19; ++row) {
      above.push_back(f.grid.rowText(row));
    }

    EXPECT_EQ(f.end([&] { throw UnexpectedFailure(c.number); }), 1);

    EXPECT_EQ(f.grid.rowText(20, 2, 78), centred(c.row20));
    EXPECT_EQ(f.grid.rowText(21, 2, 78), centred(c.row21));
    EXPECT_EQ(f.grid.rowText(22, 2, 78), centred(c.row22));
    EXPECT_EQ(f.grid.rowText(23, 2, 78), centred(c.row23));
    for (int row = 1; row <= 19; ++row) {
      EXPECT_EQ(f.grid.rowText(row), above[static_cast<std::size_t>(row - 1)]) << "row " << row;
    }
    EXPECT_EQ(f.grid.cell(20, 40).foreground, 14);
    EXPECT_EQ(f.grid.cell(22, 40).foreground, 14);
    EXPECT_EQ(f.grid.cell(22, 40).background, 1);
    if (c.whiteNotice) {
      // The expected cell borrows its character from the cell itself, so this compares the colours
      // and leaves the text to the row check above.
      EXPECT_EQ(f.grid.cell(23, 40), (Cell{f.grid.cell(23, 40).character, 7, 0}));
    }
    EXPECT_EQ(f.speaker.tones, kAlarm);
    EXPECT_EQ(f.keyboard.reads, c.tenths);
    EXPECT_EQ(f.state.ErrorNumber, c.number);
    EXPECT_TRUE(f.state.FailureReported);
    EXPECT_EQ(f.grid.finishes, 1);
  }
}

TEST(ReportRuntimeError, AKeyCutsThePauseShortAndIsConsumed) {
  for (std::int16_t number : {std::int16_t{53}, std::int16_t{71}}) {
    ReportFixture f;
    // Two keys wait but one read is expected: 'x' ends the pause and is used up, 'y' stays in the
    // queue. The two numbers cover the short and the long pause.
    f.keyboard.keys = {'x', 'y'};
    EXPECT_EQ(f.end([&] { throw UnexpectedFailure(number); }), 1);
    EXPECT_EQ(f.keyboard.reads, 1) << number;
    EXPECT_EQ(f.keyboard.keys.size(), 1u) << number;
  }
}

TEST(ReportServiceError, ShowsTheCodeAndElementWithTheirSigns) {
  // The sign takes the place right after the colon: a blank for 5 and 258, a minus for -1.
  const std::pair<std::int16_t, std::string> cases[] = {
      {5, "ECode error: 5, Element: 2000"},
      {-1, "ECode error:-1, Element: 2000"},
      {258, "ECode error: 258, Element: 2000"},
  };
  for (const auto& [eCode, text] : cases) {
    ReportFixture f;
    f.grid.moveTo(20, 3);
    f.grid.writeText("kept");
    // 77 characters fill columns 2 to 78, so leftovers show up if the report does not blank rows
    // 21 and 23. Row 20 lies outside what it clears and must keep its text.
    for (int row = 21; row <= 23; ++row) {
      f.grid.moveTo(row, 2);
      f.grid.writeText(std::string(77, 'Z'));
    }
    // Before C++20 a lambda cannot capture a structured binding, so the code is copied into an
    // ordinary variable.
    const std::int16_t failing = eCode;
    EXPECT_EQ(f.end([failing] { throw ServiceFailure(failing, kHighestElement); }), 1);
    EXPECT_EQ(f.grid.rowText(22, 2, 78), centred(text)) << eCode;
    EXPECT_EQ(f.grid.rowText(21, 2, 78), kBlank) << eCode;
    EXPECT_EQ(f.grid.rowText(23, 2, 78), kBlank) << eCode;
    EXPECT_EQ(f.grid.rowText(20, 3, 6), "kept") << eCode;
    EXPECT_EQ(f.grid.cell(22, 40).foreground, 15) << eCode;
    EXPECT_TRUE(f.speaker.tones.empty()) << eCode;
    EXPECT_EQ(f.keyboard.reads, 0) << eCode;
    EXPECT_EQ(f.clock.readings, 0) << eCode;
  }
}

TEST(ReportFatal, ShowsErrorAndBadLineFromColumn3) {
  struct Case {
    std::string failureText;
    std::string badLine;
  };
  const Case cases[] = {
      {"AREALIST.CFG not found.  Is it in the DOS PATH?", ""},
      {"CONFDESC.DAT not found.  Is it in the DOS PATH?", ""},
      {"AREALIST.CFG contains a format error - check documentation", "GROUP=1-5,X"},
      {"Unable to determine maximum conference number.", ""},
  };
  for (bool colour : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE((colour ? "colour: " : "mono: ") + c.failureText);
      ReportFixture f(colour ? kColour : kMono);
      // Rows 11 to 23 are filled first, because this report must clear all of them and not just
      // the two it writes on.
      for (int row = 11; row <= 23; ++row) {
        f.grid.moveTo(row, 2);
        f.grid.writeText(std::string(77, 'Z'));
      }
      EXPECT_EQ(f.end([&] { throw FatalInputFailure(c.failureText, c.badLine); }), 1);

      const std::string error = "ERROR! " + c.failureText;
      const std::string bad = "BAD LINE: " + c.badLine;
      // Columns 2 to 78 hold 77 characters: one blank, the text from column 3, then blanks. With
      // no bad line the label still appears, its 10 characters followed by 66 blanks.
      EXPECT_EQ(f.grid.rowText(12, 2, 78), " " + error + std::string(76 - error.size(), ' '));
      EXPECT_EQ(f.grid.rowText(14, 2, 78), " " + bad + std::string(76 - bad.size(), ' '));
      for (int row : {11, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23}) {
        EXPECT_EQ(f.grid.rowText(row, 2, 78), kBlank) << "row " << row;
      }
      // "ERROR!" is shown in the text colour plus 16: 14 becomes 30 and 15 becomes 31. With the
      // blank after it, it takes columns 3 to 9, so the message starts at column 10 in the plain
      // text colour.
      const Cell errorCell{'E', static_cast<std::int8_t>(colour ? 30 : 31),
                           static_cast<std::int8_t>(colour ? 1 : 0)};
      const std::int8_t textFg = colour ? 14 : 15;
      const std::int8_t textBg = colour ? 1 : 0;
      EXPECT_EQ(f.grid.cell(12, 3), errorCell);
      EXPECT_EQ(f.grid.cell(12, 9).foreground, errorCell.foreground);  // the blank after "!"
      EXPECT_EQ(f.grid.cell(12, 10),
                (Cell{static_cast<unsigned char>(c.failureText[0]), textFg, textBg}));
      EXPECT_EQ(f.grid.cell(14, 3), (Cell{'B', textFg, textBg}));
      EXPECT_EQ(f.speaker.tones, kAlarm);
      EXPECT_EQ(f.keyboard.reads, 0);
      EXPECT_EQ(f.clock.readings, 0);
    }
  }
}

TEST(ReportFatal, ALongBadLineIsWrittenWholeOverTheRowsBelow) {
  ReportFixture f;
  std::string line = "GROUP=";
  // Starts at 6 characters and grows by 2, so it stops at exactly 100: 68 fit on row 14 and 32 are
  // left for row 15.
  while (line.size() < 100) {
    line += "1,";
  }
  EXPECT_EQ(f.end([&] {
    throw FatalInputFailure("AREALIST.CFG contains a format error - check documentation", line);
  }),
            1);
  // Columns 3-80 of row 14 take "BAD LINE: " and 68 characters; the rest follows on
  // row 15 from column 1.
  EXPECT_EQ(f.grid.rowText(14, 3, 80), "BAD LINE: " + line.substr(0, 68));
  EXPECT_EQ(f.grid.rowText(15, 1, 32), line.substr(68));
  EXPECT_EQ(f.grid.cell(15, 33).character, ' ');
}

TEST(EndProgram, LeavesTheCursorBelowTheFrameInWhiteOnBlack) {
  struct Case {
    std::int16_t probedRows;
    int gridRows;
    int cursorRow;
    std::size_t scrolled;
  };
  // A 24-row grid has no row below the frame, so one line scrolls off and the cursor stays on row
  // 24. On 30 rows the same step reaches row 25 with no scrolling.
  const Case cases[] = {
      {24, 24, 24, 1},  // the frame's last row is the screen's: it scrolls up
      {0, 30, 25, 0},   // a display that cannot tell is taken as 24 rows
      {50, 50, 50, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("probe " + std::to_string(c.probedRows));
    ReportFixture f(DisplayProbe{c.probedRows, kColourDisplayBit}, c.gridRows);
    f.state.screen.applyColour(15, 0);
    EXPECT_EQ(endProgram(f.state), 0);
    EXPECT_EQ(f.grid.cursorRow(), c.cursorRow);
    EXPECT_EQ(f.grid.cursorColumn(), 1);
    EXPECT_EQ(f.grid.scrolledOff().size(), c.scrolled);
    EXPECT_EQ(f.grid.foreground(), 7);
    EXPECT_EQ(f.grid.background(), 0);
    // The window must span the whole grid again when the run ends.
    EXPECT_EQ(f.grid.windowTop(), 1);
    EXPECT_EQ(f.grid.windowBottom(), c.gridRows);
    EXPECT_EQ(f.grid.finishes, 1);
    EXPECT_FALSE(f.state.RuntimeHandlerArmed);
  }
}

TEST(EndProgram, AFailureInsideAStepIsIgnoredAndTheEndingCompletes) {
  ReportFixture f;
  f.grid.failResetWindow = true;
  f.grid.failLineBreak = true;
  f.state.FailureReported = true;
  EXPECT_EQ(endProgram(f.state), 1);
  // As the line break threw, the cursor stays on row 24 instead of going to column 1. The later
  // steps still run: the colour is 7 and finish() is called once.
  EXPECT_EQ(f.grid.cursorRow(), 24);
  EXPECT_EQ(f.grid.cursorColumn(), 79);
  EXPECT_EQ(f.grid.foreground(), 7);
  EXPECT_EQ(f.grid.finishes, 1);
}

TEST(HandleUnexpectedFailure, InsideTheWindowItIsReported) {
  ReportFixture f;
  f.state.ErrorContext = "ERROR reading MAKEWILD.DAT";
  EXPECT_EQ(f.end([] { throw UnexpectedFailure(kErrorFileNotFound); }), 1);
  EXPECT_EQ(f.grid.rowText(21, 2, 78), centred(" ++ TRACEBACK: 53"));
  EXPECT_EQ(f.grid.finishes, 1);
}

TEST(HandleUnexpectedFailure, OutsideTheWindowOrWhileReportingItEndsAtOnce) {
  // One flag sets both cases: false is a failure while the handler is not armed, true is one while
  // it is armed but a report is already under way. Neither draws a report or stores the error
  // number, yet the status is still 1.
  for (bool reporting : {false, true}) {
    ReportFixture f;
    f.state.RuntimeHandlerArmed = reporting;
    f.state.Reporting = reporting;
    f.state.ErrorContext = "ERROR reading MAKEWILD.DAT";
    EXPECT_EQ(f.end([] { throw UnexpectedFailure(kErrorFileNotFound); }), 1);
    for (int row = 20; row <= 23; ++row) {
      EXPECT_EQ(f.grid.rowText(row, 2, 78), kBlank) << "row " << row;
    }
    EXPECT_TRUE(f.speaker.tones.empty());
    EXPECT_EQ(f.state.ErrorNumber, 0);
    EXPECT_EQ(f.grid.finishes, 1);
  }
}

TEST(HandleUnexpectedFailure, AFailureDuringTheReportEndsTheRunOnce) {
  ReportFixture f;
  // The speaker fails on the first tone, so the report breaks off before its pause and no key is
  // read. The ending must still run in full, without a second report.
  f.speaker.fail = true;
  EXPECT_EQ(f.end([] { throw UnexpectedFailure(kErrorFileNotFound); }), 1);
  EXPECT_EQ(f.speaker.tones.size(), 1u);
  EXPECT_EQ(f.keyboard.reads, 0);
  EXPECT_EQ(f.grid.finishes, 1);
  EXPECT_EQ(f.grid.cursorColumn(), 1);
  EXPECT_EQ(f.grid.foreground(), 7);
}

}  // namespace
}  // namespace arealist
