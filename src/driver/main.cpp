// The program's entry point: the command line is read first, and any argument is
// answered or refused before the console is opened or a file is touched; without
// arguments the host's console, keyboard, clock, speaker, memory pool and file system
// drive one run.
#include <cstdio>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/memory_reserve.h"
#include "driver/command_line.h"
#include "driver/driver.h"
#include "host/host.h"

namespace {

// Memory ran out before the screen was set up: there is no screen to report on.
int outOfMemoryBeforeTheScreen() {
  std::fputs("arealist: out of memory before the screen could be set up\n", stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Taken first, so that every later failure to allocate can be thrown and reported.
  arealist::MemoryReserve reserve;
  if (!reserve.held()) {
    return outOfMemoryBeforeTheScreen();
  }
  try {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const arealist::CommandLine command = arealist::readCommandLine(arguments);
    if (command.action != arealist::CommandAction::kRun) {
      return arealist::answerCommandLine(command, std::cout, std::cerr);
    }
    std::unique_ptr<arealist::Host> host = arealist::openDefaultHost();
    // The run reports its own failures from its start-up on; only the host's opening
    // and the making of the run's state come before.
    return arealist::runProgram({host->terminal(), host->keyboard(), host->clock(), host->speaker(),
                                 host->memory(), host->files()});
  } catch (const std::bad_alloc&) {
    return outOfMemoryBeforeTheScreen();
  }
}
