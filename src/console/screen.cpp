#include "console/screen.h"

#include <cmath>
#include <string_view>

#include "base/cp437.h"

namespace arealist {

namespace {

// The frame spans columns 1 to 79; inside it, columns 2 to 78.
constexpr int kFrameRight = kFrameRightColumn;
constexpr int kFrameInside = kFrameRight - 2;
// A centred text never reaches the frame's sides.
constexpr std::size_t kCentredMax = kFrameInside - 1;
constexpr int kCentreColumn = kScreenColumns / 2;

// The time of day in tenths of a second, rounded and reduced to 0-999: only its
// changes matter.
int tenthsReading(double seconds) {
  return static_cast<int>(std::llround(seconds * 10.0) % 1000);
}

// The milliseconds from `seconds` until the tenths reading changes: it rounds to the
// nearest tenth, so it changes when the time passes the next half tenth. At least 1.
int millisecondsToNextTenth(double seconds) {
  const double nextChange = (std::floor(seconds * 10.0 + 0.5) + 0.5) / 10.0;
  const double milliseconds = std::ceil((nextChange - seconds) * 1000.0);
  return milliseconds < 1.0 ? 1 : static_cast<int>(milliseconds);
}

// One frame line across columns 1-79: a left end, 77 double lines, a right end.
std::string frameLine(char left, char right) {
  std::string line(kFrameInside + 2, cp437::kHorizontal);
  line.front() = left;
  line.back() = right;
  return line;
}

}  // namespace

Screen::Screen(Terminal& terminal, Keyboard& keyboard, Clock& clock)
    : terminal_(terminal), keyboard_(keyboard), clock_(clock) {}

DisplayProbe Screen::probeDisplay() {
  return terminal_.probe();
}

void Screen::setupScreen() {
  applyColour(kFramePair.foreground, kFramePair.background);
  DisplayProbe probe = probeDisplay();
  ScreenRows = probe.rows < 2 ? kFallbackRows : probe.rows;

  terminal_.setWindow(1, ScreenRows);
  terminal_.clearWindow();

  terminal_.moveTo(1, 1);
  terminal_.writeText(frameLine(cp437::kTopLeft, cp437::kTopRight));
  terminal_.moveTo(ScreenRows, 1);
  terminal_.writeText(frameLine(cp437::kBottomLeft, cp437::kBottomRight));
  const std::string_view side(&cp437::kVertical, 1);
  for (int row = 2; row <= ScreenRows - 1; ++row) {
    terminal_.moveTo(row, 1);
    terminal_.writeText(side);
    terminal_.moveTo(row, kFrameRight);
    terminal_.writeText(side);
  }

  // The separator goes below the last banner line that is shown; empty lines are
  // skipped, so the banner may leave gaps.
  int separatorRow = 0;
  for (int line = 1; line <= 3; ++line) {
    const std::string& text = BannerLines[static_cast<std::size_t>(line - 1)];
    if (text.empty()) {
      continue;
    }
    printCentred(static_cast<std::int16_t>(line + 1), text);
    separatorRow = line + 2;
  }
  if (separatorRow != 0) {
    terminal_.moveTo(separatorRow, 1);
    terminal_.writeText(frameLine(cp437::kLeftJoin, cp437::kRightJoin));
  }
}

void Screen::printCentred(std::int16_t row, std::string_view text) {
  text = text.substr(0, kCentredMax);
  const int length = static_cast<int>(text.size());
  terminal_.moveToRow(row);
  terminal_.moveToColumn(kCentreColumn - length / 2);
  terminal_.writeText(text);
}

void Screen::applyColour(std::int16_t foreground, std::int16_t background) {
  const DisplayProbe probe = probeDisplay();
  if ((probe.flags & kColourDisplayBit) == 0) {
    if (foreground < 8) {
      foreground = 7;
    } else if (foreground <= 15) {
      foreground = 15;
    } else {
      foreground = 31;
    }
    if (background < 7) {
      background = 0;
    } else {
      background = 7;
      foreground = 0;
    }
  } else {
    if (foreground == 31) {
      foreground = 30;
    } else if (foreground == 15) {
      foreground = 14;
    } else if (foreground == 7) {
      foreground = 11;
    }
    if (background == 0) {
      background = 1;
    }
  }
  terminal_.setColour(foreground, background);
}

void Screen::blankRows(std::int16_t first, std::int16_t last) {
  const std::string blanks(kFrameInside, ' ');
  for (int row = first; row <= last; ++row) {
    terminal_.moveTo(row, 2);
    terminal_.writeText(blanks);
  }
}

void Screen::pauseSeconds(std::int16_t seconds) {
  // Tenths of a second, kept in 16 bits as the count always has been.
  auto count = static_cast<std::int16_t>(seconds * 10);
  if (count < 1 || !terminal_.watched()) {
    return;
  }
  while (count > 0) {
    --count;
    if (waitForNextTenth()) {
      count = 0;
    }
  }
}

bool Screen::waitForNextTenth() {
  double now = clock_.secondsSinceMidnight();
  const int start = tenthsReading(now);
  do {
    if (keyboard_.waitForKey(millisecondsToNextTenth(now)).has_value()) {
      return true;
    }
    now = clock_.secondsSinceMidnight();
  } while (tenthsReading(now) == start);
  return false;
}

}  // namespace arealist
