/*
 * Builds the terminal text of all screens in one string. renderTerminal remembers the attribute in
 * force and asks terminalColourSequence for a new sequence only at a cell that differs from it, so
 * a run in one colour costs one sequence.
 */
#include "view/terminal_render.h"

#include <array>

#include "base/cp437.h"

namespace arealist {
namespace {

// PC colours have blue in bit 0 and red in bit 2, terminal colours the other way round, so 1 and 4
// change places, as do 3 and 6.
constexpr std::array<int, 8> kTerminalColour = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";

}  // namespace

std::string terminalColourSequence(const TextAttribute& attribute) {
  if (!attribute.coloured) {
    return std::string(kReset);
  }
  const int foreground = attribute.foreground & 15;
  const int k = kTerminalColour[static_cast<std::size_t>(foreground & 7)];
  std::string sequence = "\x1b[0";
  if (attribute.blink) {
    sequence += ";5";
  }
  sequence += ';';
  // For colour 14, 14 & 7 = 6 gives k = 3, and as 14 >= 8 the code is 93.
  sequence += std::to_string(foreground >= 8 ? 90 + k : 30 + k);
  sequence += ';';
  sequence += std::to_string(40 + kTerminalColour[attribute.background & 7u]);
  sequence += 'm';
  return sequence;
}

std::string renderTerminal(const DisplayScreen& screen, bool colour) {
  std::string out;
  for (const Screen& shown : screen.screens) {
    if (colour && shown.cleared) {
      out += kClearScreen;
    }
    for (const ScreenLine& line : shown.lines) {
      // What the terminal shows now: the terminal's own colours at each line start.
      TextAttribute current;
      for (const ScreenCell& cell : line) {
        if (colour && !(cell.attribute == current)) {
          out += terminalColourSequence(cell.attribute);
          current = cell.attribute;
        }
        appendUtf8(out, cp437ToCodePoint(cell.byte));
      }
      // An uncoloured attribute was itself sent as a reset, so a second one is not needed.
      if (colour && current.coloured) {
        out += kReset;
      }
      out += '\n';
    }
  }
  return out;
}

}  // namespace arealist
