/*
 * Turns console input records into single-byte keys and switches the console's input modes around
 * that reading. waitForKey() takes records out of the buffer one at a time and hands each to
 * keyOfEvent(), which decides whether it counts as a key. enter() sets the modes that
 * keyInputMode() derives from the saved ones; restore() writes the saved ones back only after an
 * enter() that succeeded.
 */
#include "host/win32/keyboard_win32.h"

#include <algorithm>

namespace arealist {
namespace {

// The keys that only change what other keys mean.
bool isModifierKey(WORD virtualKey) {
  switch (virtualKey) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

unsigned char keyByte(wchar_t character) {
  return character < 0x80 ? static_cast<unsigned char>(character) : 0;
}

}  // namespace

DWORD keyInputMode(DWORD found) {
  // Bits not named here, such as insert mode, pass through as found.
  DWORD mode =
      found & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_QUICK_EDIT_MODE |
                                  ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT);
  return mode | ENABLE_PROCESSED_INPUT | ENABLE_EXTENDED_FLAGS;
}

ConsoleInputModes::ConsoleInputModes(HANDLE input) : input_(input) {
  available_ = ::GetConsoleMode(input, &saved_) != 0;
}

bool ConsoleInputModes::enter() {
  if (!available_) {
    return false;
  }
  bool entered = ::SetConsoleMode(input_, keyInputMode(saved_)) != 0;
  ::InterlockedExchange(&entered_, entered ? 1 : 0);
  return entered;
}

void ConsoleInputModes::restore() {
  // The exchange tests and clears in one step, so of two threads calling at once only one writes
  // the modes.
  if (::InterlockedExchange(&entered_, 0) == 0) {
    return;
  }
  DWORD mode = saved_;
  // Quick edit and insert mode are only set back together with the extended flags.
  if ((mode & (ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE)) != 0) {
    mode |= ENABLE_EXTENDED_FLAGS;
  }
  ::SetConsoleMode(input_, mode);
}

std::optional<unsigned char> keyOfEvent(const INPUT_RECORD& event) {
  if (event.EventType != KEY_EVENT) {
    return std::nullopt;
  }
  const KEY_EVENT_RECORD& key = event.Event.KeyEvent;
  wchar_t character = key.uChar.UnicodeChar;
  if (key.bKeyDown == 0) {
    // A character typed as Alt and digits on the keypad comes with Alt's release.
    if (key.wVirtualKeyCode == VK_MENU && character != 0) {
      return keyByte(character);
    }
    return std::nullopt;
  }
  // Without this a Shift press, which carries no character, would read as 0 like a cursor key.
  if (isModifierKey(key.wVirtualKeyCode)) {
    return std::nullopt;
  }
  return keyByte(character);
}

std::optional<unsigned char> Win32Keyboard::waitForKey(int milliseconds) {
  if (!enabled_) {
    return std::nullopt;
  }
  // Fixed once before the loop, so dropped events don't lengthen the wait; a negative time counts
  // as 0.
  ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(std::max(milliseconds, 0));
  for (;;) {
    ULONGLONG now = ::GetTickCount64();
    // Past the deadline the unsigned difference would wrap to a huge wait. A wait of 0 still
    // polls, so events already queued are read even then.
    DWORD wait = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    if (::WaitForSingleObject(input_, wait) != WAIT_OBJECT_0) {
      return std::nullopt;
    }
    INPUT_RECORD event{};
    DWORD read = 0;
    if (::ReadConsoleInputW(input_, &event, 1, &read) == 0 || read == 0) {
      return std::nullopt;
    }
    if (std::optional<unsigned char> key = keyOfEvent(event)) {
      return key;
    }
  }
}

}  // namespace arealist
