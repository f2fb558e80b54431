// The terminal of a POSIX host: what a descriptor is (a terminal, its window size,
// whether the environment allows colour), and the output that writes the ECMA-48
// terminal's bytes to it with write(2). The drawing itself is the same on every host
// (host/ecma48_terminal.h).
#pragma once

#include <string_view>

#include "host/ecma48_terminal.h"

namespace arealist {

// Asks the host about `fd`: whether it is a terminal, its window size (ioctl),
// whether colour is allowed by TERM and NO_COLOR, and whether TERM names a terminal
// that can address its cursor.
TerminalSetup probeTerminalSetup(int fd);

// Whether the terminal that TERM names (null: TERM is not set) can address its
// cursor: not when TERM is unset, empty or "dumb", as a terminal nobody named cannot
// be known to understand the control sequences. Such a terminal gets the screen as
// plain lines once at the end.
bool termAddressesCursor(const char* term);

// Writes to a descriptor, all of each write, taking up an interrupted write again. A
// descriptor that fails (closed, hung up) takes nothing more of that write.
class DescriptorOutput : public TerminalOutput {
 public:
  explicit DescriptorOutput(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace arealist
