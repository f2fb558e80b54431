/*
 * Checks that a reading lies within one day, leap second included: 23:59:60.9 reads as 86400.9.
 */
#include "host/posix/clock_posix.h"

#include <gtest/gtest.h>

namespace arealist {
namespace {

TEST(PosixClock, ReadsATimeOfDay) {
  PosixClock clock;
  double reading = clock.secondsSinceMidnight();
  EXPECT_GE(reading, 0.0);
  EXPECT_LT(reading, 86401.0);
}

}  // namespace
}  // namespace arealist
