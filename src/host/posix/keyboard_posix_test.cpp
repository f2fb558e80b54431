/*
 * Checks PosixKeyboard over plain pipes and KeyboardModes over a pseudo-terminal, so the tests
 * need no real terminal. A pipe is enough for the keyboard because its constructor takes the
 * caller's word in `enabled` and never calls isatty. Bytes are written before the reads, so the 25
 * ms waits of the drain find the rest of a sequence already there. The mode tests compare what the
 * terminal driver itself reports before, during and after the switch.
 */
#include "host/posix/keyboard_posix.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace arealist {
namespace {

class KeyPipe {
 public:
  KeyPipe() { EXPECT_EQ(::pipe(fds_), 0); }
  ~KeyPipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int readEnd() const { return fds_[0]; }
  void type(const std::string& bytes) {
    EXPECT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  int fds_[2] = {-1, -1};
};

// Every key read until none is waiting.
std::vector<int> keysOf(PosixKeyboard& keyboard) {
  std::vector<int> keys;
  while (std::optional<unsigned char> key = keyboard.readKey()) {
    keys.push_back(*key);
  }
  return keys;
}

TEST(PosixKeyboard, OneKeyIsOneByteAndASequenceIsDrainedWhole) {
  // The letter after a sequence shows where draining stopped. In "\x1b[1;5Cy" the bytes 1, ; and 5
  // lie below 0x40, so C (0x43) ends the sequence and y is left. In "\xE2\x82q" the lead byte
  // calls for two continuation bytes; q is not one, so it goes to pending_ and becomes the next
  // key. A character right after a \x escape must not be a hex digit, or it is read into the
  // escape.
  struct Case {
    const char* name;
    std::string typed;
    std::vector<int> keys;
  } cases[] = {
      {"letters", "ab", {'a', 'b'}},
      {"cursor key", "\x1b[Ax", {0x1b, 'x'}},
      {"cursor key with modifiers", "\x1b[1;5Cy", {0x1b, 'y'}},
      {"function key", "\x1bOPz", {0x1b, 'z'}},
      {"Escape alone", "\x1b", {0x1b}},
      {"Escape twice", "\x1b\x1b[B", {0x1b, 0x1b}},
      {"Alt and a key", "\x1bqr", {0x1b, 'r'}},
      {"UTF-8 character", "\xC3\xA9z", {0xC3, 'z'}},
      {"cut UTF-8 character", "\xE2\x82q", {0xE2, 'q'}},
      {"Enter", "\r", {'\r'}},
  };
  for (const Case& c : cases) {
    // A byte left in pending_ or in the pipe would leak into the next case, so each case has its
    // own pair.
    KeyPipe pipe;
    PosixKeyboard keyboard(pipe.readEnd(), true);
    pipe.type(c.typed);
    EXPECT_EQ(keysOf(keyboard), c.keys) << c.name;
  }
}

TEST(PosixKeyboard, NothingWaitingGivesNoKey) {
  KeyPipe pipe;
  PosixKeyboard keyboard(pipe.readEnd(), true);
  EXPECT_FALSE(keyboard.readKey());
  pipe.type("k");
  EXPECT_EQ(keyboard.readKey(), 'k');
  EXPECT_FALSE(keyboard.readKey());
}

TEST(PosixKeyboard, WithoutATerminalNoKeyWaits) {
  KeyPipe pipe;
  int flushes = 0;
  PosixKeyboard keyboard(pipe.readEnd(), false, [&flushes] { ++flushes; });
  pipe.type("k");
  // The typed k stays in the pipe: a disabled keyboard runs the callback and returns before it
  // polls.
  EXPECT_FALSE(keyboard.readKey());
  EXPECT_FALSE(keyboard.readKey());
  // The screen's output still goes out before every read.
  EXPECT_EQ(flushes, 2);
}

// The time a call of `wait` takes, at the least.
template <class Wait>
std::chrono::milliseconds timeOf(Wait&& wait) {
  const auto start = std::chrono::steady_clock::now();
  wait();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

TEST(PosixKeyboard, AWaitGivesTheKeyTypedDuringIt) {
  KeyPipe pipe;
  PosixKeyboard keyboard(pipe.readEnd(), true);
  pipe.type("\x1b[Az");
  // The minute is only a ceiling, since poll returns as soon as a byte is ready.
  EXPECT_EQ(keyboard.waitForKey(60000), 0x1b);
  EXPECT_EQ(keyboard.waitForKey(60000), 'z');
}

// A wait that no key ends lasts its whole time: without a terminal, with nothing
// typed, and on an input that has hung up (which poll reports as ready at once).
TEST(PosixKeyboard, AWaitWithoutAKeyLastsItsTime) {
  struct Case {
    const char* what;
    bool enabled;
    bool hungUp;
  };
  const Case cases[] = {
      {"no terminal", false, false},
      {"nothing typed", true, false},
      {"hung up", true, true},
  };
  for (const Case& c : cases) {
    int fds[2] = {-1, -1};
    ASSERT_EQ(::pipe(fds), 0);
    if (c.hungUp) {
      ::close(fds[1]);
      // Marks the end as closed, so the cleanup below does not close the same number twice.
      fds[1] = -1;
    }
    PosixKeyboard keyboard(fds[0], c.enabled);
    std::optional<unsigned char> key;
    // Only a lower bound is checked, because a busy machine may stretch the sleep.
    EXPECT_GE(timeOf([&] { key = keyboard.waitForKey(40); }), std::chrono::milliseconds(40))
        << c.what;
    EXPECT_FALSE(key) << c.what;
    ::close(fds[0]);
    if (fds[1] >= 0) {
      ::close(fds[1]);
    }
  }
}

// The subordinate side of a fresh pseudo-terminal, in its default (canonical,
// echoing) modes.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    // O_NOCTTY keeps the pair from becoming the test process's controlling terminal.
    main_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(main_, 0);
    EXPECT_EQ(::grantpt(main_), 0);
    EXPECT_EQ(::unlockpt(main_), 0);
    sub_ = ::open(::ptsname(main_), O_RDWR | O_NOCTTY);
    EXPECT_GE(sub_, 0);
  }
  ~PseudoTerminal() {
    ::close(sub_);
    ::close(main_);
  }
  int sub() const { return sub_; }
  termios modes() const {
    termios now{};
    EXPECT_EQ(::tcgetattr(sub_, &now), 0);
    return now;
  }

 private:
  int main_ = -1;
  int sub_ = -1;
};

TEST(KeyboardModes, EntersSingleKeyInputAndRestoresTheModesFound) {
  PseudoTerminal pty;
  termios found = pty.modes();
  // Without canonical mode at the start, finding it off later would prove nothing.
  ASSERT_NE(found.c_lflag & ICANON, 0u);
  KeyboardModes modes(pty.sub());
  ASSERT_TRUE(modes.available());
  ASSERT_TRUE(modes.enter());
  termios during = pty.modes();
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(during.c_lflag & ISIG, 0u);  // Ctrl-C and Ctrl-Z still signal
  EXPECT_EQ(during.c_cc[VMIN], 0);
  EXPECT_EQ(during.c_cc[VTIME], 0);
  modes.restore();
  termios after = pty.modes();
  EXPECT_EQ(after.c_lflag, found.c_lflag);
  EXPECT_EQ(after.c_cc[VMIN], found.c_cc[VMIN]);
}

TEST(KeyboardModes, APipeHasNoModes) {
  KeyPipe pipe;
  KeyboardModes modes(pipe.readEnd());
  EXPECT_FALSE(modes.available());
  EXPECT_FALSE(modes.enter());
  // entered_ is still false after the refused enter(), so this call leaves the descriptor alone.
  modes.restore();
}

}  // namespace
}  // namespace arealist
