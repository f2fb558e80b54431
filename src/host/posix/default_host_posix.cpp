// The POSIX host: the terminal on standard output, the keyboard on standard input,
// the signals that hand the terminal back, and the file system.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/host.h"
#include "host/posix/clock_posix.h"
#include "host/posix/host_files_posix.h"
#include "host/posix/keyboard_posix.h"
#include "host/posix/posix_errors.h"
#include "host/posix/signals_posix.h"
#include "host/posix/speaker_posix.h"
#include "host/posix/terminal_posix.h"
#include "host/simulated_memory_pool.h"

namespace arealist {
namespace {

// Opening it takes the terminal's modes and switches the keyboard to single-key
// input when both standard input and standard output are a terminal, and arms the
// signal handlers that hand the terminal back when the run is cut short. The
// terminal's finish() (called by the ending) restores the modes; destroying the host
// puts the signal dispositions back.
class PosixHost : public Host {
 public:
  PosixHost()
      : setup_(probeTerminalSetup(STDOUT_FILENO)),
        output_(STDOUT_FILENO),
        terminal_(setup_, output_),
        modes_(STDIN_FILENO),
        keysOn_(setup_.isTerminal && modes_.available()),
        keyboard_(STDIN_FILENO, keysOn_, [this] { terminal_.refresh(); }),
        speaker_(terminal_) {
    // A signal that ends the run leaves no half-written display file behind.
    signals_.setCleanup(removePendingTempFiles);
    SignalHandback handback;
    handback.haveModes = keysOn_;
    handback.inputFd = modes_.fd();
    handback.saved = modes_.saved();
    handback.keyMode = modes_.keyMode();
    handback.outputFd = output_.fd();
    handback.sequence = terminal_.handBackSequence();
    // Armed before the modes change, so no signal can leave them changed.
    signals_.holdTerminal(handback);
    if (keysOn_) {
      modes_.enter();
    }
    // The modes go back before the handlers let go: a signal in between then only
    // hands the terminal back once more, and never leaves single-key input behind.
    terminal_.setFinishHook([this] {
      modes_.restore();
      signals_.releaseTerminal();
    });
    terminal_.setRepaintCheck([] { return ConsoleSignals::takeContinued(); });
  }

  ~PosixHost() override { terminal_.finish(); }

  Terminal& terminal() override { return terminal_; }
  Keyboard& keyboard() override { return keyboard_; }
  Clock& clock() override { return clock_; }
  Speaker& speaker() override { return speaker_; }
  MemoryPool& memory() override { return memory_; }
  HostFileSystem& files() override { return files_; }

 private:
  ConsoleSignals signals_;
  TerminalSetup setup_;
  DescriptorOutput output_;
  Ecma48Terminal terminal_;
  KeyboardModes modes_;
  bool keysOn_;
  PosixKeyboard keyboard_;
  PosixClock clock_;
  PosixSpeaker speaker_;
  SimulatedMemoryPool memory_;
  PosixFileSystem files_;
};

}  // namespace

std::unique_ptr<Host> openDefaultHost() {
  return std::make_unique<PosixHost>();
}

std::unique_ptr<HostFileSystem> openDefaultFileSystem() {
  return std::make_unique<PosixFileSystem>();
}

std::vector<std::string> programArguments(int argc, char** argv) {
  return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

HostResult enterWorkingDirectory(const std::string& path) {
  if (::chdir(path.c_str()) != 0) {
    return {hostErrorFromErrno(errno)};
  }
  return {};
}

}  // namespace arealist
