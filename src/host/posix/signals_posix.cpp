#include "host/posix/signals_posix.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace arealist {
namespace {

// Fixed storage the handlers read. The main thread fills it while `holding` is 0
// and only then sets `holding`.
struct HandlerState {
  volatile std::sig_atomic_t holding = 0;
  volatile std::sig_atomic_t continued = 0;
  bool haveModes = false;
  int inputFd = -1;
  termios saved{};
  termios keyMode{};
  int outputFd = -1;
  char sequence[64] = {};
  std::size_t sequenceLength = 0;
  void (*volatile cleanup)() noexcept = nullptr;
};

HandlerState state;

// The signals with a name whose default action ends the process, after the terminal
// is handed back and the temporary file removed: those another process or the
// terminal sends, those of the process's own limits and timers, and those of a fault.
// (The real-time signals, numbered at run time, are added to them.)
constexpr int kNamedEndingSignals[] = {
    SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM,
    SIGPROF,   SIGSYS,  SIGTRAP, SIGABRT, SIGBUS,  SIGSEGV, SIGILL,  SIGFPE,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
// Ignored while the console is open, so that the write they would stop fails with
// its error instead (EPIPE, EFBIG) and takes the road of every failed write: a
// screen that has gone is dropped, a display file too large is reported.
constexpr std::array<int, 2> kIgnoredSignals = {SIGPIPE, SIGXFSZ};

// Room for every signal a system numbers: the named ones, the real-time ones, the
// stop and the continue, the ignored ones.
constexpr std::size_t kMostSignals = 160;

// The ending signals found on this system, each once (some names share a number).
struct EndingSignals {
  int numbers[kMostSignals] = {};
  std::size_t count = 0;
  void add(int signal) {
    if (count < kMostSignals && !holds(signal)) {
      numbers[count++] = signal;
    }
  }
  bool holds(int signal) const {
    return std::find(numbers, numbers + count, signal) != numbers + count;
  }
};

EndingSignals endingSignals() {
  EndingSignals signals;
  for (int signal : kNamedEndingSignals) {
    signals.add(signal);
  }
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    signals.add(signal);
  }
#endif
  return signals;
}

struct Disposition {
  int signal;
  struct sigaction found;
  bool installed;
};
// The ending signals, SIGTSTP and SIGCONT, then the ignored ones.
std::array<Disposition, kMostSignals> dispositions{};
std::size_t dispositionCount = 0;
// The mask of every handler: the ending signals and the stop, so that no handler runs
// inside another.
sigset_t handlerMask;

// The stack the handlers run on, apart from the program's own: a stack that has
// overflowed (SIGSEGV) is handed back like any other end. Static, so it needs no
// memory when the signal comes.
constexpr std::size_t kAlternateStackBytes = 64 * 1024;
alignas(16) char alternateStack[kAlternateStackBytes];
stack_t foundStack{};
bool stackInstalled = false;

void writeAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

void handBack() {
  if (state.holding == 0) {
    return;
  }
  if (state.haveModes) {
    ::tcsetattr(state.inputFd, TCSANOW, &state.saved);
  }
  writeAll(state.outputFd, state.sequence, state.sequenceLength);
}

void restoreDefault(int signal) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
}

// Lets the signal take its default action now.
void raiseWithDefault(int signal) {
  restoreDefault(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

// Whether `signal` is the fault of the instruction being run (the system raised it,
// and no process sent it): that instruction, run again, faults again.
bool isFault(int signal, const siginfo_t* info) {
  const bool faultSignal =
      signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE;
  return faultSignal && info != nullptr && info->si_code > 0;
}

void onEndingSignal(int signal, siginfo_t* info, void*) {
  handBack();
  if (state.cleanup != nullptr) {
    state.cleanup();
  }
  if (isFault(signal, info)) {
    // Returning runs the faulting instruction again, which now meets the default
    // action: the process ends by the fault itself, at the place it happened.
    restoreDefault(signal);
    return;
  }
  raiseWithDefault(signal);
}

void install(int signal, void (*handler)(int));

// The run's input modes again, and a request to paint the screen again.
void takeTerminalAgain() {
  if (state.holding == 0) {
    return;
  }
  // A run continued in the background leaves the terminal's modes to the shell
  // (and would be stopped again for touching them).
  pid_t foreground = ::tcgetpgrp(state.inputFd);
  if (state.haveModes && (foreground < 0 || foreground == ::getpgrp())) {
    ::tcsetattr(state.inputFd, TCSANOW, &state.keyMode);
  }
  state.continued = 1;
}

void onStop(int) {
  int savedErrno = errno;
  handBack();
  raiseWithDefault(SIGTSTP);
  // Continued, or not stopped at all (a process group without a shell to continue
  // it discards the stop): the run goes on either way.
  takeTerminalAgain();
  install(SIGTSTP, onStop);
  errno = savedErrno;
}

void onContinue(int) {
  int savedErrno = errno;
  takeTerminalAgain();
  errno = savedErrno;
}

void install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART | SA_ONSTACK;
  action.sa_mask = handlerMask;
  ::sigaction(signal, &action, nullptr);
}

void installEnding(int signal) {
  struct sigaction action {};
  action.sa_sigaction = onEndingSignal;
  action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
  action.sa_mask = handlerMask;
  ::sigaction(signal, &action, nullptr);
}

// Installs the handler for `signal` (`installer` does it) unless the signal was
// ignored when the run began, keeping the disposition found in the next slot of
// `dispositions`.
template <class Installer>
void take(int signal, Installer installer) {
  if (dispositionCount == dispositions.size()) {
    return;
  }
  Disposition& d = dispositions[dispositionCount++];
  d.signal = signal;
  d.installed = false;
  if (::sigaction(signal, nullptr, &d.found) != 0 || d.found.sa_handler == SIG_IGN) {
    return;
  }
  installer(signal);
  d.installed = true;
}

void installAlternateStack() {
  stack_t ours{};
  ours.ss_sp = alternateStack;
  ours.ss_size = sizeof alternateStack;
  stackInstalled = ::sigaltstack(&ours, &foundStack) == 0;
}

void restoreAlternateStack() {
  if (stackInstalled) {
    ::sigaltstack(&foundStack, nullptr);
    stackInstalled = false;
  }
}

}  // namespace

ConsoleSignals::ConsoleSignals() {
  const EndingSignals ending = endingSignals();
  sigemptyset(&handlerMask);
  for (std::size_t k = 0; k < ending.count; ++k) {
    sigaddset(&handlerMask, ending.numbers[k]);
  }
  sigaddset(&handlerMask, SIGTSTP);
  // The stack first: no handler may run before it is there.
  installAlternateStack();
  dispositionCount = 0;
  for (std::size_t k = 0; k < ending.count; ++k) {
    take(ending.numbers[k], installEnding);
  }
  take(SIGTSTP, [](int signal) { install(signal, onStop); });
  take(SIGCONT, [](int signal) { install(signal, onContinue); });
  for (int signal : kIgnoredSignals) {
    take(signal, [](int ignored) { install(ignored, SIG_IGN); });
  }
}

ConsoleSignals::~ConsoleSignals() {
  state.holding = 0;
  for (std::size_t k = 0; k < dispositionCount; ++k) {
    Disposition& d = dispositions[k];
    if (d.installed) {
      ::sigaction(d.signal, &d.found, nullptr);
      d.installed = false;
    }
  }
  dispositionCount = 0;
  restoreAlternateStack();
  state.cleanup = nullptr;
}

void ConsoleSignals::holdTerminal(const SignalHandback& handback) {
  state.holding = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  state.haveModes = handback.haveModes;
  state.inputFd = handback.inputFd;
  state.saved = handback.saved;
  state.keyMode = handback.keyMode;
  state.outputFd = handback.outputFd;
  state.sequenceLength = std::min(handback.sequence.size(), sizeof state.sequence - 1);
  std::memcpy(state.sequence, handback.sequence.data(), state.sequenceLength);
  state.continued = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  state.holding = 1;
}

void ConsoleSignals::releaseTerminal() {
  state.holding = 0;
}

void ConsoleSignals::setCleanup(void (*cleanup)() noexcept) {
  state.cleanup = cleanup;
}

bool ConsoleSignals::takeContinued() {
  if (state.continued == 0) {
    return false;
  }
  state.continued = 0;
  return true;
}

}  // namespace arealist
