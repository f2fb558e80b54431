// The signals that cut a run short, on a POSIX host.
//
// While the console holds the terminal (from its opening to the ending), every signal
// whose default action ends the process and that can be caught (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
// SIGTRAP, SIGABRT, SIGBUS, SIGSEGV, SIGILL, SIGFPE, SIGPWR, SIGIO, SIGSTKFLT and the
// real-time signals, as far as the system has them) first hands the terminal back
// (the saved input modes, the attributes and the scroll region reset, the cursor on a
// fresh row below the frame), then removes a half-written temporary display file
// through the cleanup hook, and then ends the process by the signal's default action,
// so that the exit status shows the signal. A fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE
// raised by the instruction being run) ends it by running that instruction again
// under the default action, so that it ends where it faulted. The handlers run on a
// stack of their own, so that a stack that has overflowed is handed back too.
// SIGTSTP hands the terminal back and stops; SIGCONT puts the run's input modes back
// and asks for the screen to be painted again, and so does a stop that the system
// discards (a process group that no shell could continue).
//
// SIGPIPE and SIGXFSZ are ignored: a write to a screen that has gone (a closed
// pipe) fails with EPIPE and is dropped, and a display file that passes the
// file-size limit fails with EFBIG and is reported like any failed write, the old
// file kept whole.
//
// A signal that was ignored when the run began (nohup, a background job) stays
// ignored. The handlers use only async-signal-safe calls on fixed storage filled
// before they can run; there is one ConsoleSignals in a process.
#pragma once

#include <termios.h>

#include <string>

namespace arealist {

// What the handlers need to hand the terminal back.
struct SignalHandback {
  // The input terminal and its modes: saved (as found) and keyMode (the run's).
  bool haveModes = false;
  int inputFd = -1;
  termios saved{};
  termios keyMode{};
  // Written to outputFd: resets and the cursor below the frame (at most 63 bytes).
  int outputFd = -1;
  std::string sequence;
};

class ConsoleSignals {
 public:
  // Installs the handlers and their stack, keeping the dispositions and the stack
  // found.
  ConsoleSignals();
  // Puts the dispositions and the stack found back.
  ~ConsoleSignals();
  ConsoleSignals(const ConsoleSignals&) = delete;
  ConsoleSignals& operator=(const ConsoleSignals&) = delete;

  // From now on a signal hands the terminal back as `handback` says.
  void holdTerminal(const SignalHandback& handback);
  // The ending has handed the terminal back itself.
  void releaseTerminal();
  // Run by the signals that end the process, before it ends; must be
  // async-signal-safe. Null for none.
  void setCleanup(void (*cleanup)() noexcept);

  // True once after the process was continued while holding the terminal.
  static bool takeContinued();
};

}  // namespace arealist
