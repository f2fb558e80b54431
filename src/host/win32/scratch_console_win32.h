// For the tests of the Windows console: a screen buffer of the test's own on the
// process's console, of a chosen size and with its window at a chosen place, every
// cell a marker ('.' in the buffer's colours), so that a test draws on it and reads
// each cell back without touching the console's own screen.
//
// ConsoleTest skips a test when the process has no console, and fails it instead
// under the console runner of the build (AREALIST_CONSOLE_TEST set), which promises
// one. keyEvent makes the input events that a test puts in the console's input.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/win32/console_device_win32.h"

namespace arealist::testing {

inline constexpr wchar_t kMarker = L'.';

class ScratchConsole {
 public:
  ScratchConsole(SHORT columns, SHORT bufferRows, SHORT windowTop, SHORT windowRows,
                 WORD attributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE)
      : handle_(::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            CONSOLE_TEXTMODE_BUFFER, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE) {
      return;
    }
    // The window shrinks first, so that the buffer may be made smaller than it.
    SMALL_RECT tiny{0, 0, 0, 0};
    SMALL_RECT window{0, windowTop, static_cast<SHORT>(columns - 1),
                      static_cast<SHORT>(windowTop + windowRows - 1)};
    DWORD written = 0;
    DWORD cells = static_cast<DWORD>(columns) * static_cast<DWORD>(bufferRows);
    ok_ = ::SetConsoleWindowInfo(handle_, TRUE, &tiny) != 0 &&
          ::SetConsoleScreenBufferSize(handle_, COORD{columns, bufferRows}) != 0 &&
          ::SetConsoleWindowInfo(handle_, TRUE, &window) != 0 &&
          ::SetConsoleTextAttribute(handle_, attributes) != 0 &&
          ::FillConsoleOutputCharacterW(handle_, kMarker, cells, COORD{0, 0}, &written) != 0 &&
          ::FillConsoleOutputAttribute(handle_, attributes, cells, COORD{0, 0}, &written) != 0 &&
          ::SetConsoleCursorPosition(handle_, COORD{0, windowTop}) != 0;
  }
  ~ScratchConsole() {
    if (handle_ != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle_);
    }
  }
  ScratchConsole(const ScratchConsole&) = delete;
  ScratchConsole& operator=(const ScratchConsole&) = delete;

  bool ok() const { return ok_; }
  HANDLE handle() const { return handle_; }

  // The cell at 0-based buffer column x, row y.
  CHAR_INFO cell(int x, int y) const {
    CHAR_INFO cell{};
    SMALL_RECT region{static_cast<SHORT>(x), static_cast<SHORT>(y), static_cast<SHORT>(x),
                      static_cast<SHORT>(y)};
    ::ReadConsoleOutputW(handle_, &cell, COORD{1, 1}, COORD{0, 0}, &region);
    return cell;
  }
  wchar_t character(int x, int y) const { return cell(x, y).Char.UnicodeChar; }
  WORD attribute(int x, int y) const { return cell(x, y).Attributes; }

  // Columns first..last (0-based) of buffer row y.
  std::wstring text(int y, int first, int last) const {
    std::wstring text;
    for (int x = first; x <= last; ++x) {
      text += character(x, y);
    }
    return text;
  }

  CONSOLE_SCREEN_BUFFER_INFO info() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(handle_, &info);
    return info;
  }

 private:
  HANDLE handle_;
  bool ok_ = false;
};

inline bool haveConsole() {
  return ConsoleDevice(L"CONOUT$").opened();
}

// A key pressed (`down`) or released, as the console reports it.
inline INPUT_RECORD keyEvent(WORD virtualKey, wchar_t character, bool down) {
  INPUT_RECORD event{};
  event.EventType = KEY_EVENT;
  event.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  event.Event.KeyEvent.wRepeatCount = 1;
  event.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  event.Event.KeyEvent.uChar.UnicodeChar = character;
  return event;
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (haveConsole()) {
      return;
    }
    if (std::getenv("AREALIST_CONSOLE_TEST") != nullptr) {
      FAIL() << "the console runner gave the test no console";
    }
    GTEST_SKIP() << "no console: run under the build's console runner";
  }
};

}  // namespace arealist::testing
