// The program's entry point: the command line is read first, and any argument is
// answered or refused before the console is opened or a file is touched; then the
// directories of -C are entered; --check checks the board on the host's file system
// alone, without the console; otherwise the host's console, keyboard, clock, speaker,
// memory pool and file system drive one run.
#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "base/memory_reserve.h"
#include "driver/check_run.h"
#include "driver/command_line.h"
#include "driver/driver.h"
#include "host/host.h"
#include "host/host_errors.h"
#include "host/host_paths.h"
#include "host/simulated_memory_pool.h"

namespace {

// A stream buffer over a C stream, each write handed to it at once, as the library's own
// standard streams hand theirs while they keep in step with the C library's. Made
// only where an answer or the check prints: the library's standard streams, and the
// locale they set up when the program starts, cost a run more resident memory than
// all of its own data.
class CStreamBuffer : public std::streambuf {
 public:
  explicit CStreamBuffer(std::FILE* file) : file_(file) {}

 private:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      return traits_type::not_eof(c);
    }
    return std::fputc(c, file_) == EOF ? traits_type::eof() : c;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    return static_cast<std::streamsize>(
        std::fwrite(text, 1, static_cast<std::size_t>(count), file_));
  }
  int sync() override { return std::fflush(file_) == 0 ? 0 : -1; }

  std::FILE* file_;
};

// Memory ran out before the screen was set up: there is no screen to report on.
int outOfMemoryBeforeTheScreen() {
  std::fputs("arealist: out of memory before the screen could be set up\n", stderr);
  return 1;
}

// Writes `line` and a line end to standard error at once.
void writeError(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

// Enters the directories of -C in their order; false, with the line on standard
// error, when one cannot be entered.
bool enterDirectories(const arealist::CommandLine& command) {
  for (const std::string& directory : command.directories) {
    const arealist::HostResult entered = arealist::enterWorkingDirectory(directory);
    if (!entered.ok()) {
      // A directory that is not there is no such folder, whichever part is missing.
      const arealist::HostError error = entered.error == arealist::HostError::kNotFound
                                            ? arealist::HostError::kPathNotFound
                                            : entered.error;
      writeError(arealist::directoryRefusal(directory, arealist::reasonOf(error)));
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Taken first, so that every later failure to allocate can be thrown and reported.
  arealist::MemoryReserve reserve;
  if (!reserve.held()) {
    return outOfMemoryBeforeTheScreen();
  }
  try {
    const arealist::CommandLine command =
        arealist::readCommandLine(arealist::programArguments(argc, argv));
    if (command.action != arealist::CommandAction::kRun &&
        command.action != arealist::CommandAction::kCheck) {
      std::unique_ptr<arealist::HostFileSystem> files = arealist::openDefaultFileSystem();
      const arealist::UsageHost usage = files->paths().pathsAreDosNames()
                                            ? arealist::UsageHost::kWindows
                                            : arealist::UsageHost::kPosix;
      CStreamBuffer outBuffer(stdout);
      CStreamBuffer errBuffer(stderr);
      std::ostream out(&outBuffer);
      std::ostream err(&errBuffer);
      return arealist::answerCommandLine(command, out, err, usage);
    }
    if (!enterDirectories(command)) {
      return arealist::kCommandRefused;
    }
    if (command.action == arealist::CommandAction::kCheck) {
      std::unique_ptr<arealist::HostFileSystem> files = arealist::openDefaultFileSystem();
      arealist::SimulatedMemoryPool memory;
      CStreamBuffer outBuffer(stdout);
      std::ostream out(&outBuffer);
      return arealist::runCheck(*files, memory, out, {command.verbose, command.quiet});
    }
    std::unique_ptr<arealist::Host> host = arealist::openDefaultHost();
    // The run reports its own failures from its start-up on; only the host's opening
    // and the making of the run's state (on the heap: the stack may be small) come
    // before.
    auto state = std::make_unique<arealist::RunState>(
        arealist::Platform{host->terminal(), host->keyboard(), host->clock(), host->speaker(),
                           host->memory(), host->files()});
    state->Quiet = command.quiet;
    const int status = arealist::runProgram(*state);
    // After the ending has handed the screen back: what failed, in the operator's terms.
    if (!state->FailureReason.empty()) {
      writeError("arealist: " + state->FailureReason);
    }
    return status;
  } catch (const std::bad_alloc&) {
    return outOfMemoryBeforeTheScreen();
  }
}
