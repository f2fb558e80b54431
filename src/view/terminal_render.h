// The terminal form of the preview: a display screen as UTF-8 text for the operator's
// terminal, each glyph through the project's one code page 437 table, so no byte of a
// display file ever reaches the terminal as a control character.
#pragma once

#include <string>

#include "view/display_screen.h"

namespace arealist {

// The SGR sequence of `attribute` on a 16-colour terminal. Each sequence starts with a
// reset (0), so nothing carries over from the colour before. PC colour c is terminal
// colour k = (0, 4, 2, 6, 1, 5, 3, 7)[c]: foreground 0-7 as 30 + k, 8-15 as 90 + k,
// background as 40 + k, blinking as 5.
std::string terminalColourSequence(const TextAttribute& attribute);

// The screen as terminal text, each line ending in a line feed. With `colour`, the
// colours are SGR sequences, a clear-screen code clears the terminal (cursor home,
// erase display) and the colours are reset at each line end and at the end. Without
// `colour`, the same text with no control sequence at all.
std::string renderTerminal(const DisplayScreen& screen, bool colour);

}  // namespace arealist
