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

// The signals that end the run, after the terminal is handed back and the
// temporary file removed.
constexpr std::array<int, 7> kEndingSignals = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT,
                                               SIGALRM, SIGUSR1, SIGUSR2};
// Ignored while the console is open, so that the write they would stop fails with
// its error instead (EPIPE, EFBIG) and takes the road of every failed write: a
// screen that has gone is dropped, a display file too large is reported.
constexpr std::array<int, 2> kIgnoredSignals = {SIGPIPE, SIGXFSZ};

struct Disposition {
  int signal;
  struct sigaction found;
  bool installed;
};
// The ending signals, SIGTSTP and SIGCONT, then the ignored ones.
std::array<Disposition, kEndingSignals.size() + 2 + kIgnoredSignals.size()> dispositions{};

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

// Lets the signal take its default action now.
void raiseWithDefault(int signal) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

void onEndingSignal(int signal) {
  handBack();
  if (state.cleanup != nullptr) {
    state.cleanup();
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
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int blocked : kEndingSignals) {
    sigaddset(&action.sa_mask, blocked);
  }
  sigaddset(&action.sa_mask, SIGTSTP);
  ::sigaction(signal, &action, nullptr);
}

// Installs `handler` for `signal` unless the signal was ignored when the run began,
// keeping the disposition found in the next slot of `dispositions`.
void take(std::size_t& slot, int signal, void (*handler)(int)) {
  Disposition& d = dispositions[slot++];
  d.signal = signal;
  d.installed = false;
  if (::sigaction(signal, nullptr, &d.found) != 0 || d.found.sa_handler == SIG_IGN) {
    return;
  }
  install(signal, handler);
  d.installed = true;
}

}  // namespace

ConsoleSignals::ConsoleSignals() {
  std::size_t slot = 0;
  for (int signal : kEndingSignals) {
    take(slot, signal, onEndingSignal);
  }
  take(slot, SIGTSTP, onStop);
  take(slot, SIGCONT, onContinue);
  for (int signal : kIgnoredSignals) {
    take(slot, signal, SIG_IGN);
  }
}

ConsoleSignals::~ConsoleSignals() {
  state.holding = 0;
  for (Disposition& d : dispositions) {
    if (d.installed) {
      ::sigaction(d.signal, &d.found, nullptr);
      d.installed = false;
    }
  }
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
