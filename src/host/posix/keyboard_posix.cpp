#include "host/posix/keyboard_posix.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace arealist {
namespace {

constexpr unsigned char kEscape = 0x1B;
// The rest of a key's bytes arrive together; this long is allowed between them.
constexpr int kSequenceWaitMs = 25;
// No key sends more than this; a longer run of bytes is not drained further.
constexpr int kLongestSequence = 32;

bool isContinuationByte(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The continuation bytes that follow a UTF-8 lead byte.
int continuationCount(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) {
    return 1;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    return 2;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return 3;
  }
  return 0;
}

// Sleeps `milliseconds` (nothing for 0 or less); a signal ends the sleep early.
void sleepFor(int milliseconds) {
  if (milliseconds > 0) {
    ::poll(nullptr, 0, milliseconds);
  }
}

// What is left of a wait of `milliseconds` that began at `start`.
int millisecondsLeft(std::chrono::steady_clock::time_point start, int milliseconds) {
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  return milliseconds - static_cast<int>(spent.count());
}

}  // namespace

KeyboardModes::KeyboardModes(int fd) : fd_(fd) {
  available_ = ::isatty(fd) == 1 && ::tcgetattr(fd, &saved_) == 0;
  keyMode_ = saved_;
  keyMode_.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL));
  keyMode_.c_cc[VMIN] = 0;
  keyMode_.c_cc[VTIME] = 0;
}

bool KeyboardModes::enter() {
  if (!available_) {
    return false;
  }
  entered_ = ::tcsetattr(fd_, TCSANOW, &keyMode_) == 0;
  return entered_;
}

void KeyboardModes::restore() {
  if (entered_) {
    ::tcsetattr(fd_, TCSANOW, &saved_);
    entered_ = false;
  }
}

PosixKeyboard::PosixKeyboard(int inputFd, bool enabled, std::function<void()> beforeRead)
    : fd_(inputFd), enabled_(enabled), beforeRead_(std::move(beforeRead)) {}

std::optional<unsigned char> PosixKeyboard::waitForKey(int milliseconds) {
  if (beforeRead_) {
    beforeRead_();
  }
  if (!enabled_) {
    sleepFor(milliseconds);
    return std::nullopt;
  }
  const auto start = std::chrono::steady_clock::now();
  std::optional<unsigned char> key = nextByte(milliseconds);
  if (key) {
    drainKey(*key);
    return key;
  }
  // A terminal that has hung up reports input at once and gives none: the rest of the
  // time is slept, so that a pause never spins on it.
  sleepFor(millisecondsLeft(start, milliseconds));
  return std::nullopt;
}

std::optional<unsigned char> PosixKeyboard::nextByte(int waitMs) {
  if (pending_) {
    std::optional<unsigned char> byte = pending_;
    pending_.reset();
    return byte;
  }
  pollfd input{fd_, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&input, 1, waitMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0 || (input.revents & POLLIN) == 0) {
    return std::nullopt;
  }
  unsigned char byte = 0;
  ssize_t got;
  do {
    got = ::read(fd_, &byte, 1);
  } while (got < 0 && errno == EINTR);
  if (got != 1) {
    return std::nullopt;
  }
  return byte;
}

void PosixKeyboard::drainKey(unsigned char first) {
  if (first == kEscape) {
    std::optional<unsigned char> next = nextByte(kSequenceWaitMs);
    if (!next) {
      return;  // the Escape key itself
    }
    if (*next == '[') {
      // A control sequence: parameter and intermediate bytes up to a final byte.
      for (int i = 0; i < kLongestSequence; ++i) {
        std::optional<unsigned char> byte = nextByte(kSequenceWaitMs);
        if (!byte || (*byte >= 0x40 && *byte <= 0x7E)) {
          return;
        }
      }
      return;
    }
    if (*next == 'O') {
      nextByte(kSequenceWaitMs);  // SS3 and one final byte (keypad, F1-F4)
      return;
    }
    if (*next == kEscape) {
      pending_ = next;  // Escape pressed twice: the second is a key of its own
      return;
    }
    drainKey(*next);  // Alt and a key: Escape before the key's own bytes
    return;
  }
  for (int i = continuationCount(first); i > 0; --i) {
    std::optional<unsigned char> byte = nextByte(kSequenceWaitMs);
    if (!byte) {
      return;
    }
    if (!isContinuationByte(*byte)) {
      pending_ = byte;
      return;
    }
  }
}

}  // namespace arealist
