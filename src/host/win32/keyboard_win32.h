// The keyboard on Windows: the console's input buffer (CONIN$).
//
// ConsoleInputModes takes the input modes when the console is opened and switches
// them for the run: no line input and no echo (the run reads whole key events), no
// quick-edit selection (a stray click in the window would hold the run's output
// until the selection ends) and no mouse or window events. Processed input stays on,
// so Ctrl-C and Ctrl-Break still reach the control handler. restore() puts the modes
// back as they were.
//
// Win32Keyboard reads one key, waiting for it up to a given time. One key press is
// one key event, read and removed; key releases, the presses of Shift, Ctrl, Alt, the
// Windows keys and the lock keys, and events of other kinds are read and dropped. A
// key with an ASCII character reads as that byte; any other key (a cursor or
// function key, a character outside ASCII) reads as 0, the lead byte of a DOS
// extended key. Without a console no key is ever waiting.
#pragma once

#include <windows.h>

#include <optional>

#include "host/keyboard.h"

namespace arealist {

// The input modes of the run, made from the modes found.
DWORD keyInputMode(DWORD found);

class ConsoleInputModes {
 public:
  // Takes the modes of console input `input` as they are now; available() is false
  // when `input` is not a console's input.
  explicit ConsoleInputModes(HANDLE input);
  ConsoleInputModes(const ConsoleInputModes&) = delete;
  ConsoleInputModes& operator=(const ConsoleInputModes&) = delete;

  bool available() const { return available_; }
  DWORD saved() const { return saved_; }

  // Switches to the run's modes; false when not available or refused.
  bool enter();
  // Puts the saved modes back, once after each enter(). Safe from another thread.
  void restore();

 private:
  HANDLE input_;
  bool available_ = false;
  volatile LONG entered_ = 0;
  DWORD saved_ = 0;
};

// The key that a console input event is, if it is one.
std::optional<unsigned char> keyOfEvent(const INPUT_RECORD& event);

class Win32Keyboard : public Keyboard {
 public:
  // Reads keys from console input `input` when `enabled`.
  Win32Keyboard(HANDLE input, bool enabled) : input_(input), enabled_(enabled) {}

  // The next key, waiting at most `milliseconds` for one; empty when none came.
  std::optional<unsigned char> waitForKey(int milliseconds) override;

 private:
  HANDLE input_;
  bool enabled_;
};

}  // namespace arealist
