// The clock, the control handler and the opened host of Windows, where no console is
// needed.
#include <windows.h>

#include <gtest/gtest.h>

#include "host/win32/clock_win32.h"
#include "host/win32/console_control_win32.h"

namespace arealist {
namespace {

// Seconds since midnight, the date left out: 01:02:03.500 gives 3600 + 120 + 3 + 0.5 = 3723.5.
double secondsOf(const SYSTEMTIME& time) {
  return time.wHour * 3600.0 + time.wMinute * 60.0 + time.wSecond + time.wMilliseconds / 1000.0;
}

TEST(Win32Clock, TellsTheLocalTimeOfDay) {
  SYSTEMTIME before{};
  SYSTEMTIME after{};
  Win32Clock clock;
  ::GetLocalTime(&before);
  double now = clock.secondsSinceMidnight();
  ::GetLocalTime(&after);
  // Past midnight the count starts again from zero, so the two readings no longer enclose the
  // clock's.
  if (secondsOf(after) < secondsOf(before)) {
    GTEST_SKIP() << "midnight passed during the test";
  }
  EXPECT_GE(now, secondsOf(before));
  EXPECT_LE(now, secondsOf(after));
}

// A plain function can capture nothing, so its count lives here, and each HeldControl sets it back
// to zero.
int cleanups = 0;
void countCleanup() noexcept {
  ++cleanups;
}

// A control handler holding the console, counting handbacks and cleanups.
struct HeldControl {
  HeldControl() {
    cleanups = 0;
    control.holdConsole([this] { ++handBacks; });
    control.setCleanup(countCleanup);
  }
  ConsoleControl control;
  int handBacks = 0;
};

TEST(ConsoleControl, AnEventHandsTheConsoleBackOnceAndCleansUpEachTime) {
  HeldControl held;
  EXPECT_EQ(ConsoleControl::onControlEvent(CTRL_C_EVENT), FALSE) << "not taken as handled";
  EXPECT_EQ(ConsoleControl::onControlEvent(CTRL_CLOSE_EVENT), FALSE);
  // The first event uses up the handback; the second finds none left but still runs the cleanup.
  EXPECT_EQ(held.handBacks, 1);
  EXPECT_EQ(cleanups, 2);
}

TEST(ConsoleControl, AfterTheEndingAnEventOnlyCleansUp) {
  HeldControl held;
  // Releasing drops the handback without calling it, so the count stays at zero.
  held.control.releaseConsole();
  EXPECT_EQ(ConsoleControl::onControlEvent(CTRL_BREAK_EVENT), FALSE);
  EXPECT_EQ(held.handBacks, 0);
  EXPECT_EQ(cleanups, 1);
}

TEST(ConsoleControl, ClosedItLeavesNothingForAnEventToDo) {
  // Declared outside the block, so that it outlives the control and can still be read.
  int handBacks = 0;
  {
    ConsoleControl control;
    control.holdConsole([&handBacks] { ++handBacks; });
    control.setCleanup(countCleanup);
  }
  // Zeroed only after the control is gone, so that just the event below is counted.
  cleanups = 0;
  EXPECT_EQ(ConsoleControl::onControlEvent(CTRL_C_EVENT), FALSE);
  EXPECT_EQ(handBacks, 0);
  EXPECT_EQ(cleanups, 0);
}

}  // namespace
}  // namespace arealist
