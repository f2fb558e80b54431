// The preview's text read for a console, drawn on a double that records each call.
#include "host/win32/console_text_win32.h"

#include <gtest/gtest.h>

#include <string>

#include "host/win32/text_win32.h"

namespace arealist {
namespace {

// Light grey on black, the state that SGR 0, 39 and 49 must bring back in the expected records.
constexpr WORD kFound = 0x07;

// Records the drawing: text as it stands, every other call in brackets.
class RecordedDrawing : public ConsoleDrawing {
 public:
  void text(std::wstring_view text) override { record += wideToUtf8(text); }
  void lineEnd() override { record += "[end]"; }
  // Two hex digits, background first: [4E] is background 4 with foreground E.
  void colours(WORD attribute) override {
    char call[16];
    std::snprintf(call, sizeof call, "[%02X]", attribute);
    record += call;
  }
  void moveTo(int row, int column) override {
    record += "[at " + std::to_string(row) + "," + std::to_string(column) + "]";
  }
  void erase(bool whole) override { record += whole ? "[erase]" : "[erase on]"; }

  std::string record;
};

// Each call starts a new reader, so no colour or unfinished sequence carries over from one case to
// the next.
std::string drawn(const std::string& bytes) {
  RecordedDrawing console;
  ConsoleTextReader reader(console, kFound);
  reader.read(bytes);
  return console.record;
}

TEST(ConsoleText, SequencesBecomeTheConsolesCallsAndNoneOfTheirCharactersIsShown) {
  // In "95;106", 95 gives 5 with intensity, D, and 106 gives 3 with intensity, B, hence [BD]; 39
  // then restores only the 7 and 49 only the 0. The run of 100 digits passes the 64-byte limit, so
  // the skipping has to last until its 'm'. One literal is split after \x1b because the 'c' that
  // follows would be read as another hex digit.
  const struct {
    const char* what;
    std::string bytes;
    std::string drawn;
  } cases[] = {
      {"the preview's colours: light cyan on black, reset at the line's end",
       "\x1b[0;96;40m Uploads\x1b[0m\n", "[0B] Uploads[07][end]"},
      {"blinking light red on red: an intense background", "\x1b[0;5;91;41mX", "[CC]X"},
      {"every terminal colour is its PC colour", "\x1b[31m\x1b[32m\x1b[33m\x1b[34m\x1b[44m",
       "[04][02][06][01][11]"},
      {"bold makes the foreground intense until 22", "\x1b[1;31mA\x1b[22mB", "[0C]A[04]B"},
      {"39 and 49 give the colours as found back", "\x1b[95;106m\x1b[39m\x1b[49m", "[BD][B7][07]"},
      {"the clear-screen code", "\x1b[H\x1b[2J*", "[at 0,0][erase]*"},
      {"a cell of the window and the rest of it erased", "\x1b[5;10H\x1b[J", "[at 4,9][erase on]"},
      {"other sequences are passed over",
       "\x1b[?25lA\x1b"
       "cB\x1b[2KC",
       "ABC"},
      {"a sequence without end is passed over whole", "\x1b[" + std::string(100, '1') + "mD", "D"},
      {"text in code page 437 glyphs, UTF-8", "\xE2\x95\x90\xE2\x94\x82\n\n", "═│[end][end]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(drawn(c.bytes), c.drawn) << c.what;
  }
}

// The C library hands the text over in pieces that may cut a character or a sequence.
TEST(ConsoleText, PiecesCutAnywhereDrawTheSameAsTheWhole) {
  // Holds characters of three bytes, colour changes, a line end and cursor sequences, so that cuts
  // fall inside each kind of unit that takes more than one byte.
  const std::string whole = "\x1b[0;93;41m\xE2\x95\x90 Hobbies\x1b[0m\n\x1b[H\x1b[2J\xE2\x94\x82";
  // Pieces of one byte cut at every possible place; the longer ones mix whole and cut units in a
  // single read.
  for (std::size_t piece = 1; piece <= 4; ++piece) {
    RecordedDrawing console;
    ConsoleTextReader reader(console, kFound);
    for (std::size_t at = 0; at < whole.size(); at += piece) {
      reader.read(std::string_view(whole).substr(at, piece));
    }
    // The record joins neighbouring texts, so it does not depend on how many calls the text was
    // drawn in.
    EXPECT_EQ(console.record, "[4E]═ Hobbies[07][end][at 0,0][erase]│") << "pieces of " << piece;
  }
}

}  // namespace
}  // namespace arealist
