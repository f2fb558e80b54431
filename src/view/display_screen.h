// The screen a caller's ANSI terminal shows for a display file. `readDisplayScreen`
// turns the code page 437 bytes of a display file into screens of lines of cells, each
// cell one byte with the colour it is shown in; the renderers of the preview
// (terminal_render.h, html_render.h) turn those into text. Pure functions: nothing
// here touches a file or the terminal.
//
// What the bytes mean:
// - "@XY@", X and Y each one upper-case hexadecimal digit: X the background, Y the
//   foreground; a background of 8 to F blinks, with the background X - 8.
// - "@CLS@" and a form feed (12) clear the screen: what follows starts a new screen.
// - CR LF ends a line.
// - In a RIP display file, the DC2 "3" and the digits that open a conference entry and
//   the DC2 that closes it are not shown, so the entry shows as its text.
// - Every other byte, control bytes and an "@" that opens no code included, is shown
//   as its code page 437 glyph.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace arealist {

// The colour a cell is shown in: PC palette numbers, foreground 0-15, background 0-7.
// `coloured` is false until the first colour code: such text keeps the terminal's own
// colours (a caller's terminal starts light grey on black).
struct TextAttribute {
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  bool blink = false;
  bool coloured = false;

  friend bool operator==(const TextAttribute&, const TextAttribute&) = default;
};

struct ScreenCell {
  unsigned char byte = ' ';
  TextAttribute attribute;

  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

using ScreenLine = std::vector<ScreenCell>;

// One screen: the lines shown from a clear (or the start of the file) to the next
// clear (or the end). `cleared` tells whether a clear-screen code opened it.
struct Screen {
  bool cleared = false;
  std::vector<ScreenLine> lines;
};

struct DisplayScreen {
  std::vector<Screen> screens;
};

// True when `path` names a RIP display file: it holds ".RIP", in any case.
bool isRipPath(std::string_view path);

// The screens that `bytes` show. A file that ends without CR LF still shows its last
// line; a CR LF at the very end opens no further line. A screen that a clear ends
// before anything was shown on it is left out.
DisplayScreen readDisplayScreen(std::string_view bytes, bool ripMode);

}  // namespace arealist
