// The program's entry point: no arguments are read; the host's console, keyboard,
// clock, speaker, memory pool and file system drive one run.
#include "driver/driver.h"
#include "platform/fakes.h"
#include "platform/grid_terminal.h"
#include "platform/host_files_posix.h"

#include <cstdio>

int main() {
  // Placeholder host until the host layer lands.
  arealist::GridTerminal terminal(24, {});
  arealist::FakeKeyboard keyboard;
  arealist::FakeClock clock;
  arealist::FakeSpeaker speaker;
  arealist::FakeMemoryPool memory;
  arealist::PosixFileSystem files;
  int status = arealist::runProgram({terminal, keyboard, clock, speaker, memory, files});
  std::fputs(terminal.renderPlain().c_str(), stdout);
  return status;
}
