// The keyboard on a POSIX host: the operator's terminal on standard input.
//
// KeyboardModes switches the terminal to non-canonical input without echo when the
// console is opened, so that a single key press can be read at once without being
// shown, and puts the modes back as they were; the signal handlers of the host
// console use the same two sets of modes. Signals stay on, so Ctrl-C and Ctrl-Z
// still interrupt and stop the run.
//
// PosixKeyboard waits for one key with poll(2), for at most the time it is given. A
// key is one byte; the rest of a key that sends several bytes (a cursor key's escape
// sequence, a UTF-8 character) is read and dropped with it. Without a terminal no key
// ever comes, and the wait sleeps its whole time.
#pragma once

#include <termios.h>

#include <functional>
#include <optional>

#include "host/keyboard.h"

namespace arealist {

class KeyboardModes {
 public:
  // Takes the modes of terminal `fd` as they are now; available() is false when
  // `fd` is not a terminal.
  explicit KeyboardModes(int fd);
  KeyboardModes(const KeyboardModes&) = delete;
  KeyboardModes& operator=(const KeyboardModes&) = delete;

  bool available() const { return available_; }
  int fd() const { return fd_; }
  // The modes found at the start, and the modes of the run.
  const termios& saved() const { return saved_; }
  const termios& keyMode() const { return keyMode_; }

  // Switches to the run's modes; false when not available or refused.
  bool enter();
  // Puts the saved modes back, once after each enter().
  void restore();

 private:
  int fd_;
  bool available_ = false;
  bool entered_ = false;
  termios saved_{};
  termios keyMode_{};
};

class PosixKeyboard : public Keyboard {
 public:
  // Reads keys from `inputFd` when `enabled` (the input is the operator's terminal);
  // `beforeRead` runs first at every wait (it writes out the screen's buffered
  // output, so the operator sees what the key answers).
  PosixKeyboard(int inputFd, bool enabled, std::function<void()> beforeRead = {});

  std::optional<unsigned char> waitForKey(int milliseconds) override;

 private:
  // The next byte, waiting at most `waitMs` milliseconds for it.
  std::optional<unsigned char> nextByte(int waitMs);
  // Reads and drops the rest of the key that began with `first`.
  void drainKey(unsigned char first);

  int fd_;
  bool enabled_;
  std::function<void()> beforeRead_;
  // A byte read while draining that belongs to the next key.
  std::optional<unsigned char> pending_;
};

}  // namespace arealist
