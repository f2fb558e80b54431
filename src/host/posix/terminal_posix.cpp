/*
 * Probes a descriptor and the environment for what the terminal can do, and writes bytes out
 * without a buffer of its own. Colour and cursor addressing are read from the environment even
 * when the descriptor is no terminal.
 */
#include "host/posix/terminal_posix.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace arealist {

TerminalSetup probeTerminalSetup(int fd) {
  TerminalSetup setup;
  setup.isTerminal = ::isatty(fd) == 1;
  if (setup.isTerminal) {
    struct winsize size {};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0) {
      setup.rows = size.ws_row;
      setup.columns = size.ws_col;
    }
  }
  const char* term = std::getenv("TERM");
  setup.colour = colourAllowed(term, std::getenv("NO_COLOR"));
  setup.addressesCursor = termAddressesCursor(term);
  return setup;
}

bool termAddressesCursor(const char* term) {
  return term != nullptr && term[0] != '\0' && std::strcmp(term, "dumb") != 0;
}

void DescriptorOutput::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    // A short write is followed by another for the rest: of 10 bytes with 4 taken, 6 remain.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace arealist
