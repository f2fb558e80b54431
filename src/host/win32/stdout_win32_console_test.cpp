// Standard output readied for the preview on a console, and the preview's text drawn
// there: each test draws on a screen buffer of its own and reads the cells back.
#include <windows.h>

#include <gtest/gtest.h>

#include <iostream>
#include <ostream>
#include <string>

#include "host/standard_output.h"
#include "host/win32/console_text_win32.h"
#include "host/win32/scratch_console_win32.h"

namespace arealist {
namespace {

using testing::kMarker;
using testing::ScratchConsole;
using StandardOutputOnAConsole = testing::ConsoleTest;
using PreviewTextOnAConsole = testing::ConsoleTest;

TEST_F(StandardOutputOnAConsole, DrawsThroughTheConsoleWithItsModeAsItWas) {
  // CONOUT$ opens the console's active screen buffer even when the runner has redirected standard
  // output, so the test depends on no inherited handle.
  ConsoleDevice console(L"CONOUT$");
  HANDLE saved = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ::SetStdHandle(STD_OUTPUT_HANDLE, console.handle());
  DWORD before = 0;
  ::GetConsoleMode(console.handle(), &before);
  // The stream buffer is remembered first, because the redirection shows as nothing but a changed
  // pointer in std::cout.
  std::streambuf* ownBuffer = std::cout.rdbuf();
  EXPECT_TRUE(standardOutputIsTerminal());
  EXPECT_TRUE(prepareStandardOutput());
  DWORD after = 0;
  ::GetConsoleMode(console.handle(), &after);
  const bool redirected = std::cout.rdbuf() != ownBuffer;
  // The stream buffer and the handle go back before the remaining checks, so that whatever the
  // process prints next no longer goes through what the test installed.
  std::cout.rdbuf(ownBuffer);
  ::SetStdHandle(STD_OUTPUT_HANDLE, saved);
  EXPECT_EQ(::GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8)) << "for standard error's bytes";
  EXPECT_EQ(after, before) << "no virtual-terminal processing asked for";
  EXPECT_TRUE(redirected) << "std::cout draws on the console";
}

TEST(StandardOutputOffAConsole, IsNoTerminalAndIsLeftAsItIs) {
  HANDLE saved = ::GetStdHandle(STD_OUTPUT_HANDLE);
  // NUL is a character device but no console: a check of the file type alone would take it for a
  // terminal.
  HANDLE nothing = ::CreateFileW(L"NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ::SetStdHandle(STD_OUTPUT_HANDLE, nothing);
  std::streambuf* ownBuffer = std::cout.rdbuf();
  EXPECT_FALSE(standardOutputIsTerminal());
  EXPECT_FALSE(prepareStandardOutput());
  EXPECT_EQ(std::cout.rdbuf(), ownBuffer);
  ::SetStdHandle(STD_OUTPUT_HANDLE, saved);
  ::CloseHandle(nothing);
}

// The colours are cell attributes, every character of a sequence is kept off the
// screen, and a line that fills the width is followed at once by the next.
TEST_F(PreviewTextOnAConsole, ColouredLinesKeepTheirColumns) {
  ScratchConsole console(80, 40, 0, 25);
  ASSERT_TRUE(console.ok());
  ConsoleTextBuffer buffer(console.handle(), 0x07);
  std::ostream out(&buffer);
  // 2 letters, 77 dashes and one double line make exactly 80 columns, so the cursor has reached
  // the right edge when the line feed comes. Counting both the wrap and the line feed would leave
  // an empty row.
  out << "\x1b[0;91;44mAB\x1b[0m" << std::string(77, '-') << "\x1b[0;96;40m\xE2\x95\x90\x1b[0m\n"
      << "\x1b[0;93;41mnext\x1b[0m\n";
  out.flush();
  EXPECT_EQ(console.text(0, 0, 1), L"AB");
  // The sequences number red 1 and blue 4, the console's bits have them the other way round: 91
  // becomes 0x0C and 44 becomes 0x10.
  EXPECT_EQ(console.attribute(0, 0), 0x1C) << "light red on blue";
  EXPECT_EQ(console.attribute(2, 0), 0x07);
  EXPECT_EQ(console.character(79, 0), L'\x2550') << "the line's last column";
  EXPECT_EQ(console.attribute(79, 0), 0x0B);
  EXPECT_EQ(console.text(1, 0, 4), std::wstring(L"next") + kMarker) << "no empty row between";
  EXPECT_EQ(console.attribute(0, 1), 0x4E);
  EXPECT_EQ(console.info().dwCursorPosition.Y, 2);
  EXPECT_EQ(console.info().dwCursorPosition.X, 0);
}

TEST_F(PreviewTextOnAConsole, TheClearScreenCodeClearsTheWindowFromItsTop) {
  // The window covers buffer rows 10 to 34. The cursor starts inside it at row 20, so text at row
  // 10 shows that the home code went to the window's top, not to the cursor's row or the buffer's.
  ScratchConsole console(80, 60, 10, 25);
  ASSERT_TRUE(console.ok());
  ::SetConsoleCursorPosition(console.handle(), COORD{5, 20});
  ConsoleTextBuffer buffer(console.handle(), 0x07);
  std::ostream out(&buffer);
  out << "\x1b[H\x1b[2JTop" << std::flush;
  EXPECT_EQ(console.text(10, 0, 3), L"Top ");
  EXPECT_EQ(console.text(34, 78, 79), L"  ") << "the window's last cells erased";
  EXPECT_EQ(console.character(0, 9), kMarker) << "above the window, nothing is touched";
  EXPECT_EQ(console.character(0, 35), kMarker) << "below it neither";
}

}  // namespace
}  // namespace arealist
