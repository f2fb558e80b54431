/*
 * Checks the exact bytes that the shared terminal drawing sends through a descriptor, and what the
 * probe makes of a pipe and of different values of TERM.
 */
#include "host/posix/terminal_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace arealist {
namespace {

// A pipe that stands in for standard output; read() takes what was written so far.
class Pipe {
 public:
  Pipe() {
    EXPECT_EQ(::pipe(fds_), 0);
    ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int writeEnd() const { return fds_[1]; }
  std::string read() {
    std::string bytes;
    char chunk[4096];
    ssize_t got;
    // The read end does not block, so an emptied pipe ends the loop with an error although the
    // write end is still open.
    while ((got = ::read(fds_[0], chunk, sizeof chunk)) > 0) {
      bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(PosixTerminal, TheScreenGoesToTheDescriptorByteForByte) {
  Pipe pipe;
  DescriptorOutput output(pipe.writeEnd());
  Ecma48Terminal terminal(TerminalSetup{true, 25, 80, true}, output);
  terminal.setFinishHook({});
  terminal.moveTo(2, 13);
  terminal.setColour(14, 1);
  terminal.writeText("A\xCD");
  // Colour 14 is 8 + 6, bright yellow, which is 93 as a control sequence numbers it, and
  // background 1, blue, is 44. Byte CD is the double horizontal line of code page 437, sent as
  // UTF-8.
  EXPECT_EQ(pipe.read(), "\x1b[2;13H\x1b[0;93;44mA\u2550");
  terminal.finish();
  EXPECT_EQ(pipe.read(), "\x1b[0m");
}

TEST(PosixTerminal, APipeIsNoTerminalAndTheEnvironmentChoosesColour) {
  Pipe pipe;
  const char* term = std::getenv("TERM");
  // A copy, since setenv may overwrite the string that getenv returned.
  std::string savedTerm = term != nullptr ? term : "";
  ::setenv("TERM", "dumb", 1);
  TerminalSetup setup = probeTerminalSetup(pipe.writeEnd());
  EXPECT_FALSE(setup.isTerminal);
  // The window size is asked only of a terminal, so rows and columns keep their defaults here.
  EXPECT_EQ(setup.rows, 0);
  EXPECT_EQ(setup.columns, 0);
  EXPECT_FALSE(setup.colour);
  if (term != nullptr) {
    ::setenv("TERM", savedTerm.c_str(), 1);
  } else {
    ::unsetenv("TERM");
  }
}

// Only a terminal that TERM names, and not as "dumb", is sent control sequences.
TEST(PosixTerminal, OnlyANamedTerminalAddressesItsCursor) {
  const struct {
    const char* term;  // null: not set
    bool addresses;
  } cases[] = {
      {nullptr, false}, {"", false}, {"dumb", false}, {"vt100", true}, {"xterm-256color", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(termAddressesCursor(c.term), c.addresses) << (c.term ? c.term : "(not set)");
  }
}

}  // namespace
}  // namespace arealist
