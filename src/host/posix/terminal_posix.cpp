#include "host/posix/terminal_posix.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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
  setup.colour = colourAllowed(std::getenv("TERM"), std::getenv("NO_COLOR"));
  return setup;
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
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace arealist
