#include "console/screen.h"

namespace arealist {

// Placeholder until the console lands.
Screen::Screen(Terminal& terminal, Keyboard& keyboard, Clock& clock)
    : terminal_(terminal), keyboard_(keyboard), clock_(clock) {}

DisplayProbe Screen::probeDisplay() { return terminal_.probe(); }
void Screen::setupScreen() {}
void Screen::printCentred() { terminal_.writeText(StatusLine); }
void Screen::applyColour(std::int16_t foreground, std::int16_t background) {
  terminal_.setColour(foreground, background);
}
void Screen::blankRows(std::int16_t, std::int16_t) {}
void Screen::pauseSeconds(std::int16_t) { (void)keyboard_; }
int Screen::clockReading() { return static_cast<int>(clock_.secondsSinceMidnight()); }

}  // namespace arealist
