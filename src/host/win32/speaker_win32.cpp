/*
 * Sounds a tone by turning PC clock ticks into milliseconds and passing them, with a frequency
 * held within range, to a replaceable beep call.
 */
#include "host/win32/speaker_win32.h"

#include <algorithm>
#include <cmath>

namespace arealist {
namespace {

constexpr int kLowestBeep = 37;
constexpr int kHighestBeep = 32767;
constexpr double kTicksPerSecond = 18.2;
// Beep takes the length as a DWORD; INFINITE is not a length.
constexpr double kLongestBeep = 4294967294.0;

}  // namespace

Win32Speaker::Win32Speaker(Win32Terminal& terminal, BeepCall beep)
    : terminal_(terminal), beep_(std::move(beep)) {
  if (!beep_) {
    beep_ = [](DWORD frequency, DWORD milliseconds) { ::Beep(frequency, milliseconds); };
  }
}

void Win32Speaker::tone(int frequency, int ticks) {
  if (ticks <= 0 || !terminal_.holdsConsole()) {
    return;
  }
  DWORD hertz = static_cast<DWORD>(std::clamp(frequency, kLowestBeep, kHighestBeep));
  // One tick gives 55 ms, 18 give 989. The cap comes before the cast, since a double too large for
  // a DWORD has no defined conversion.
  double length = std::min(std::round(ticks * 1000.0 / kTicksPerSecond), kLongestBeep);
  DWORD milliseconds = static_cast<DWORD>(length);
  beep_(hertz, milliseconds);
}

}  // namespace arealist
