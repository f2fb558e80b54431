// Standard output readied for the preview on a console: the console's own screen
// buffer stands in as standard output while the test runs.
#include <windows.h>

#include <gtest/gtest.h>

#include "host/standard_output.h"
#include "host/win32/scratch_console_win32.h"

namespace arealist {
namespace {

using StandardOutputOnAConsole = testing::ConsoleTest;

TEST_F(StandardOutputOnAConsole, IsSwitchedToUtf8AndVirtualTerminalSequences) {
  ConsoleDevice console(L"CONOUT$");
  HANDLE saved = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ::SetStdHandle(STD_OUTPUT_HANDLE, console.handle());
  EXPECT_TRUE(standardOutputIsTerminal());
  EXPECT_TRUE(prepareStandardOutput());
  DWORD mode = 0;
  ::GetConsoleMode(console.handle(), &mode);
  ::SetStdHandle(STD_OUTPUT_HANDLE, saved);
  EXPECT_EQ(::GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
  EXPECT_NE(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
}

TEST(StandardOutputOffAConsole, IsNoTerminalAndIsLeftAsItIs) {
  HANDLE saved = ::GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE nothing = ::CreateFileW(L"NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ::SetStdHandle(STD_OUTPUT_HANDLE, nothing);
  EXPECT_FALSE(standardOutputIsTerminal());
  EXPECT_FALSE(prepareStandardOutput());
  ::SetStdHandle(STD_OUTPUT_HANDLE, saved);
  ::CloseHandle(nothing);
}

}  // namespace
}  // namespace arealist
