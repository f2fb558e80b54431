// The Windows keyboard's rules that need no console: which events are keys, and the
// input modes of the run.
#include "host/win32/keyboard_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "host/win32/scratch_console_win32.h"

namespace arealist {
namespace {

using testing::keyEvent;

// Runs each row's event through keyOfEvent() alone, so no console is needed. The last row is the
// one release that counts as a key: Alt's, when it carries a character.
TEST(KeyEvents, APressIsAKeyAndItsByteIsItsAsciiCharacterOrZero) {
  const struct {
    INPUT_RECORD event;
    // Empty means the event is dropped, while 0 is a key that has no ASCII byte; the two must not
    // be mixed up.
    std::optional<unsigned char> key;
    const char* what;
  } cases[] = {
      {keyEvent('A', L'a', true), 'a', "a letter"},
      {keyEvent(VK_RETURN, L'\r', true), '\r', "Enter"},
      {keyEvent(VK_ESCAPE, 0x1B, true), 0x1B, "Escape"},
      {keyEvent(VK_SPACE, L' ', true), ' ', "the space bar"},
      {keyEvent(VK_F1, 0, true), 0, "a function key"},
      {keyEvent(VK_LEFT, 0, true), 0, "a cursor key"},
      {keyEvent('E', L'\u00E9', true), 0, "a character outside ASCII"},
      {keyEvent('A', L'a', false), std::nullopt, "a release"},
      {keyEvent(VK_SHIFT, 0, true), std::nullopt, "Shift"},
      {keyEvent(VK_CONTROL, 0, true), std::nullopt, "Ctrl"},
      {keyEvent(VK_MENU, 0, true), std::nullopt, "Alt"},
      {keyEvent(VK_LWIN, 0, true), std::nullopt, "a Windows key"},
      {keyEvent(VK_CAPITAL, 0, true), std::nullopt, "Caps Lock"},
      {keyEvent(VK_NUMLOCK, 0, true), std::nullopt, "Num Lock"},
      {keyEvent(VK_MENU, L'x', false), 'x', "typed as Alt and keypad digits"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keyOfEvent(c.event), c.key) << c.what;
  }
  // EventType decides before the event union is read as a key event.
  INPUT_RECORD mouse{};
  mouse.EventType = MOUSE_EVENT;
  EXPECT_EQ(keyOfEvent(mouse), std::nullopt);
}

TEST(KeyEvents, TheRunsInputModesReadWholeKeysAndKeepCtrlC) {
  // Of these eight bits five are cleared: line, echo, mouse, window and quick edit. Insert mode
  // stays because it was found.
  const DWORD found = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                      ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT | ENABLE_INSERT_MODE |
                      ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS;
  EXPECT_EQ(keyInputMode(found), static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_INSERT_MODE |
                                                    ENABLE_EXTENDED_FLAGS));
  // With nothing found, both remaining bits come from keyInputMode() itself.
  EXPECT_EQ(keyInputMode(0), static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_EXTENDED_FLAGS))
      << "Ctrl-C stays a control event even where the console had it off";
}

TEST(KeyEvents, WithoutAConsoleNoKeyIsWaiting) {
  // GetConsoleMode() fails on this handle, so enter() returns false before it tries to set any
  // modes.
  ConsoleInputModes modes(INVALID_HANDLE_VALUE);
  EXPECT_FALSE(modes.available());
  EXPECT_FALSE(modes.enter());
  // Being off, the keyboard answers without waiting on the invalid handle.
  Win32Keyboard keyboard(INVALID_HANDLE_VALUE, false);
  EXPECT_EQ(keyboard.readKey(), std::nullopt);
}

}  // namespace
}  // namespace arealist
