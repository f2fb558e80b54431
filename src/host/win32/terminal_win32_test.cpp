// The Windows terminal where no console is needed: the colours it gives the console,
// and the kept screen written to a pipe.
#include "host/win32/terminal_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/win32/speaker_win32.h"

namespace arealist {
namespace {

TEST(ConsoleAttributes, ThePcColourPairIsTheConsolesAttribute) {
  // In the colour rows `found` plays no part. In monochrome it is the base: 0x17 with foreground
  // 31 gains the intensity bit and gives 0x1F, and 0x2A on background 7 has its halves swapped to
  // 0xA2, to which foreground 0 adds nothing.
  const struct {
    int foreground;
    int background;
    bool colour;
    WORD found;
    WORD attribute;
    const char* what;
  } cases[] = {
      {14, 1, true, 0x07, 0x1E, "yellow on blue"},
      {1, 0, true, 0x07, 0x01, "blue: the same bit as the console's"},
      {4, 0, true, 0x07, 0x04, "red: the same bit as the console's"},
      {11, 0, true, 0x07, 0x0B, "light cyan on black"},
      {15, 7, true, 0x07, 0x7F, "white on light grey"},
      {28, 4, true, 0x07, 0xCC, "blinking light red: an intense background"},
      {16, 0, true, 0x07, 0x80, "blinking black on black"},
      {7, 9, true, 0x07, 0x17, "background 8-15 is 0-7"},
      {7, 0, false, 0x07, 0x07, "monochrome: the console's colours"},
      {15, 0, false, 0x07, 0x0F, "monochrome: bright"},
      {0, 7, false, 0x07, 0x70, "monochrome: reversed"},
      {31, 0, false, 0x17, 0x1F, "monochrome: blinking shown bright"},
      {7, 0, false, 0x2A, 0x2A, "monochrome: a console in other colours"},
      {0, 7, false, 0x2A, 0xA2, "monochrome: those colours reversed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(consoleAttribute(c.foreground, c.background, c.colour, c.found), c.attribute)
        << c.what;
  }
}

TEST(ConsoleAttributes, NoColorTurnsColourOff) {
  EXPECT_TRUE(consoleColourAllowed(nullptr));
  // A variable that is set but empty counts as not set.
  EXPECT_TRUE(consoleColourAllowed(""));
  EXPECT_FALSE(consoleColourAllowed("1"));
}

// A pipe whose reading end the test drains.
class Pipe {
 public:
  // The terminal writes and the test reads on the same thread, so the output has to fit in the
  // pipe: a write to a full one would wait for a reader that cannot run. Hence the 64 KiB asked
  // for.
  Pipe() { ::CreatePipe(&read_, &write_, nullptr, 1 << 16); }
  ~Pipe() {
    ::CloseHandle(read_);
    ::CloseHandle(write_);
  }
  HANDLE writer() const { return write_; }
  std::string drain() {
    std::string bytes;
    DWORD waiting = 0;
    // Looks before it reads, because ReadFile on an empty pipe whose writing end is still open
    // would wait forever. An empty pipe thus gives an empty string.
    while (::PeekNamedPipe(read_, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
      std::string chunk(waiting, '\0');
      DWORD got = 0;
      ::ReadFile(read_, chunk.data(), waiting, &got, nullptr);
      bytes.append(chunk, 0, got);
    }
    return bytes;
  }

 private:
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
};

TEST(TerminalWithoutConsole, TheScreenIsWrittenOnceAtTheEndAsPlainLinesEndedByCrLf) {
  Pipe pipe;
  // The console query fails on a pipe, so the setup keeps 0 rows and the grid falls back to 24.
  ConsoleSetup setup = probeConsoleSetup(pipe.writer());
  EXPECT_FALSE(setup.isConsole);
  Win32Terminal terminal(setup);
  EXPECT_FALSE(terminal.drawsOnConsole());
  EXPECT_FALSE(terminal.holdsConsole());
  EXPECT_EQ(terminal.probe().rows, 24);
  terminal.setColour(14, 1);
  terminal.moveTo(1, 1);
  terminal.writeText("\xC9\xCD\xBB");
  terminal.moveTo(3, 5);
  // The two blanks at the end must not reach the pipe, while the four columns before "Hi" must.
  // Row 2 was not written to and comes out as a bare CR LF; the rows after the third are left out.
  terminal.writeText("Hi\x01  ");
  // For a kept screen the hand back writes nothing, and it does not stop the finish() below from
  // writing the lines.
  terminal.handBack();
  EXPECT_EQ(pipe.drain(), "");
  terminal.finish();
  // Writes nothing more: the drain below finds the lines once.
  terminal.finish();
  EXPECT_EQ(pipe.drain(),
            "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\r\n"
            "\r\n"
            "    Hi\xE2\x98\xBA\r\n");
}

// A quiet run that succeeded: the kept screen is not written to the pipe.
TEST(TerminalWithoutConsole, ADroppedScreenIsNotWritten) {
  Pipe pipe;
  int hooks = 0;
  Win32Terminal terminal(probeConsoleSetup(pipe.writer()));
  terminal.setFinishHook([&hooks] { ++hooks; });
  terminal.moveTo(3, 5);
  terminal.writeText("Output files are complete");
  // Takes effect because the pipe is no console. The finish hook still runs, as the count shows.
  terminal.dropUnwatchedScreen();
  terminal.finish();
  EXPECT_EQ(pipe.drain(), "");
  EXPECT_EQ(hooks, 1);
}

TEST(TerminalWithoutConsole, NoToneSounds) {
  Pipe pipe;
  Win32Terminal terminal(probeConsoleSetup(pipe.writer()));
  int beeps = 0;
  Win32Speaker speaker(terminal, [&beeps](DWORD, DWORD) { ++beeps; });
  // Pitch and length are those of a tone that does sound on a console, so the silence comes from
  // the terminal's state.
  speaker.tone(660, 2);
  EXPECT_EQ(beeps, 0);
}

}  // namespace
}  // namespace arealist
