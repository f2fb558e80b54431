// The program's entry point: the command line is read first, and any argument is
// answered or refused before the console is opened or a file is touched; without
// arguments the host's console, keyboard, clock, speaker, memory pool and file system
// drive one run.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/driver.h"
#include "host/posix/host_console_posix.h"
#include "host/posix/host_files_posix.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const arealist::CommandLine command = arealist::readCommandLine(arguments);
  if (command.action != arealist::CommandAction::kRun) {
    return arealist::answerCommandLine(command, std::cout, std::cerr);
  }
  std::unique_ptr<arealist::HostConsole> console = arealist::openHostConsole();
  arealist::PosixFileSystem files;
  return arealist::runProgram({console->terminal(), console->keyboard(), console->clock(),
                               console->speaker(), console->memory(), files});
}
