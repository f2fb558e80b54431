/*
 * Turns the local wall clock into seconds since midnight, so the value drops back to 0 at
 * midnight.
 */
#include "host/win32/clock_win32.h"

#include <windows.h>

namespace arealist {

double Win32Clock::secondsSinceMidnight() {
  SYSTEMTIME local{};
  ::GetLocalTime(&local);
  int whole = local.wHour * 3600 + local.wMinute * 60 + local.wSecond;
  return static_cast<double>(whole) + static_cast<double>(local.wMilliseconds) / 1000.0;
}

}  // namespace arealist
