// The layout of the run's framed screen, in one place: the rows that the driver, the
// board's name and the failure reports use inside the frame (the reading phases' rows
// stand in their table, driver/phases.h), and the colour pairs they are shown in, as
// requested of applyColour, which adapts them to the display; the plain pair is set
// as it stands, white on black on either kind of display.
#pragma once

#include <cstdint>

#include "base/line_geometry.h"

namespace arealist {

struct ColourPair {
  std::int16_t foreground;
  std::int16_t background;
};

// The frame, the banner and the cleared screen.
inline constexpr ColourPair kFramePair{7, 0};
// A phase's row while it runs, the board's name, the failure reports' texts.
inline constexpr ColourPair kActivePair{15, 0};
// A phase's row once it is done.
inline constexpr ColourPair kDonePair{11, 0};
// "ERROR! " before a rejected input's text.
inline constexpr ColourPair kErrorPair{31, 0};
// The 15-second notice and the ending, set without applyColour.
inline constexpr ColourPair kPlainPair{7, 0};

// The rows of a display that reports fewer than 2, and the frame's right-hand column.
inline constexpr std::int16_t kFallbackRows = 24;
inline constexpr int kFrameRightColumn = kScreenColumns - 1;

// The driver's rows: the board's name, display file k on kFirstWritingRow + k, the
// completion line on kCompletionRow + the number of display files, and the start-up
// memory failure's line.
inline constexpr std::int16_t kBoardNameRow = 6;
inline constexpr std::int16_t kFirstWritingRow = 11;
inline constexpr std::int16_t kCompletionRow = 13;
inline constexpr std::int16_t kSetmemRow = 22;
inline constexpr int kSetmemColumn = 30;

// The failure reports: each blanks its rows from its first to kLastReportRow. The
// run-time failure shows its context, traceback, message and notice on rows 20 to 23;
// the ECode report (from row 21) its one line on the message row; the fatal input
// report (from row 11) "ERROR! " and "BAD LINE: " from column 3.
inline constexpr std::int16_t kLastReportRow = 23;
inline constexpr std::int16_t kContextRow = 20;
inline constexpr std::int16_t kTracebackRow = 21;
inline constexpr std::int16_t kMessageRow = 22;
inline constexpr std::int16_t kNoticeRow = 23;
inline constexpr std::int16_t kServiceFirstRow = 21;
inline constexpr std::int16_t kFatalFirstRow = 11;
inline constexpr std::int16_t kFatalErrorRow = 12;
inline constexpr std::int16_t kFatalBadLineRow = 14;
inline constexpr int kFatalColumn = 3;

}  // namespace arealist
