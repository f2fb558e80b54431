// The program's entry point: the command line is read first, and any argument is
// answered or refused before the console is opened or a file is touched; --check
// checks the board on the host's file system alone, without the console; without
// arguments the host's console, keyboard, clock, speaker, memory pool and file system
// drive one run.
#include <cstdio>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/memory_reserve.h"
#include "driver/check_run.h"
#include "driver/command_line.h"
#include "driver/driver.h"
#include "host/host.h"
#include "host/simulated_memory_pool.h"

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
    if (command.action == arealist::CommandAction::kCheck) {
      std::unique_ptr<arealist::HostFileSystem> files = arealist::openDefaultFileSystem();
      arealist::SimulatedMemoryPool memory;
      return arealist::runCheck(*files, memory, std::cout, {command.verbose});
    }
    if (command.action != arealist::CommandAction::kRun) {
      return arealist::answerCommandLine(command, std::cout, std::cerr);
    }
    std::unique_ptr<arealist::Host> host = arealist::openDefaultHost();
    // The run reports its own failures from its start-up on; only the host's opening
    // and the making of the run's state (on the heap: the stack may be small) come
    // before.
    auto state = std::make_unique<arealist::RunState>(
        arealist::Platform{host->terminal(), host->keyboard(), host->clock(), host->speaker(),
                           host->memory(), host->files()});
    const int status = arealist::runProgram(*state);
    // After the ending has handed the screen back: what failed, in the operator's terms.
    if (!state->FailureReason.empty()) {
      std::cerr << "arealist: " << state->FailureReason << '\n' << std::flush;
    }
    return status;
  } catch (const std::bad_alloc&) {
    return outOfMemoryBeforeTheScreen();
  }
}
