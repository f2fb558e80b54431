// The program's entry point: no arguments are read; the host's console, keyboard,
// clock, speaker, memory pool and file system drive one run.
#include <memory>

#include "driver/driver.h"
#include "host/posix/host_console_posix.h"
#include "host/posix/host_files_posix.h"

int main() {
  std::unique_ptr<arealist::HostConsole> console = arealist::openHostConsole();
  arealist::PosixFileSystem files;
  return arealist::runProgram({console->terminal(), console->keyboard(), console->clock(),
                               console->speaker(), console->memory(), files});
}
