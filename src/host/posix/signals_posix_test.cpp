#include "host/posix/signals_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "host/posix/keyboard_posix.h"

namespace arealist {
namespace {

// Where the cleanup hook leaves its mark (set in the child before any signal).
int cleanupFd = -1;
void markCleanup() noexcept {
  static const char mark[] = "<cleanup>";
  (void)!::write(cleanupFd, mark, sizeof mark - 1);
}

// A pseudo-terminal for the run's input modes and a pipe for what the handlers write.
class SignalFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    main_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(main_, 0);
    ASSERT_EQ(::grantpt(main_), 0);
    ASSERT_EQ(::unlockpt(main_), 0);
    sub_ = ::open(::ptsname(main_), O_RDWR | O_NOCTTY);
    ASSERT_GE(sub_, 0);
    ASSERT_EQ(::pipe(out_), 0);
    ::fcntl(out_[0], F_SETFL, O_NONBLOCK);
    found_ = modes();
  }
  void TearDown() override {
    ::close(sub_);
    ::close(main_);
    ::close(out_[0]);
    ::close(out_[1]);
  }

  termios modes() const {
    termios now{};
    EXPECT_EQ(::tcgetattr(sub_, &now), 0);
    return now;
  }
  std::string written() {
    std::string bytes;
    char chunk[256];
    ssize_t got;
    while ((got = ::read(out_[0], chunk, sizeof chunk)) > 0) {
      bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
  }

  // Runs `body` in a child that holds the pseudo-terminal in the run's modes, in a
  // process group of its own (in a session of its own when `orphaned`, so that no
  // shell could continue it and a stop is discarded); returns the child's pid.
  pid_t runChild(const std::function<void(ConsoleSignals&)>& body, bool orphaned = false) {
    pid_t pid = ::fork();
    if (pid == 0) {
      if (orphaned) {
        ::setsid();
      } else {
        ::setpgid(0, 0);
      }
      cleanupFd = out_[1];
      ConsoleSignals signals;
      signals.setCleanup(markCleanup);
      KeyboardModes keys(sub_);
      SignalHandback handback;
      handback.haveModes = true;
      handback.inputFd = sub_;
      handback.saved = keys.saved();
      handback.keyMode = keys.keyMode();
      handback.outputFd = out_[1];
      handback.sequence = "<reset>";
      signals.holdTerminal(handback);
      keys.enter();
      body(signals);
      ::_exit(99);
    }
    return pid;
  }

  int main_ = -1;
  int sub_ = -1;
  int out_[2] = {-1, -1};
  termios found_{};
};

// Every signal whose default action ends the process and that can be caught.
std::vector<int> endingSignals() {
  std::vector<int> signals = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGALRM, SIGUSR1,
                              SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP,
                              SIGABRT, SIGBUS,  SIGSEGV,   SIGILL,  SIGFPE};
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGIO
  signals.push_back(SIGIO);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    signals.push_back(signal);
  }
#endif
  return signals;
}

void withoutCoreFile() {
  const rlimit noCoreFile{0, 0};  // the default action of many would write one
  ::setrlimit(RLIMIT_CORE, &noCoreFile);
}

TEST_F(SignalFixture, EndingSignalsHandTheTerminalBackAndEndByTheSignal) {
  for (int signal : endingSignals()) {
    pid_t child = runChild([signal](ConsoleSignals&) {
      withoutCoreFile();
      ::raise(signal);
    });
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signal << " status " << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(written(), "<reset><cleanup>") << "signal " << signal;
    EXPECT_EQ(modes().c_lflag, found_.c_lflag) << "signal " << signal;
  }
}

// A page that may not be touched.
volatile char* untouchablePage() {
  void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return page == MAP_FAILED ? nullptr : static_cast<volatile char*>(page);
}

// A page of a file mapped past the file's end (the file is empty).
volatile char* pagePastAFilesEnd() {
  char name[] = "/tmp/arealist-bus-XXXXXX";
  int fd = ::mkstemp(name);
  ::unlink(name);
  void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
  return page == MAP_FAILED ? nullptr : static_cast<volatile char*>(page);
}

// Deeper and deeper while `keepGoing` says so, which it always does.
volatile bool keepGoing = true;
int descend(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return keepGoing ? descend(depth + 1) + frame[0] : depth;
}

// The faults the system raises for the instruction being run: each hands the terminal
// back and removes the new file, then ends the process by that fault (run again under
// the default action). A stack that has overflowed is handed back from the handlers'
// own stack.
TEST_F(SignalFixture, AFaultHandsTheTerminalBackAndEndsByTheFault) {
  struct Fault {
    const char* name;
    int signal;
    std::function<void()> make;
  };
  const Fault faults[] = {
      {"a write to a page that may not be touched", SIGSEGV,
       [] {
         volatile char* page = untouchablePage();
         if (page != nullptr) {
           page[0] = 1;
         }
       }},
      {"a read past the end of a mapped file", SIGBUS,
       [] {
         volatile char* page = pagePastAFilesEnd();
         if (page != nullptr) {
           (void)page[0];
         }
       }},
      {"a stack that overflows", SIGSEGV,
       [] {
         const rlimit smallStack{256 * 1024, 256 * 1024};
         ::setrlimit(RLIMIT_STACK, &smallStack);
         (void)descend(0);
       }},
      {"abort()", SIGABRT, [] { std::abort(); }},
  };
  for (const Fault& fault : faults) {
    pid_t child = runChild([&fault](ConsoleSignals&) {
      withoutCoreFile();
      fault.make();
    });
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << fault.name << ": status " << status;
    EXPECT_EQ(WTERMSIG(status), fault.signal) << fault.name;
    EXPECT_EQ(written(), "<reset><cleanup>") << fault.name;
    EXPECT_EQ(modes().c_lflag, found_.c_lflag) << fault.name;
  }
}

TEST_F(SignalFixture, StopHandsBackAndContinueEntersTheModesAgain) {
  pid_t child = runChild([](ConsoleSignals&) {
    ::raise(SIGTSTP);
    ::_exit(ConsoleSignals::takeContinued() ? 0 : 3);
  });
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
  EXPECT_EQ(written(), "<reset>");
  EXPECT_EQ(modes().c_lflag, found_.c_lflag);

  ::kill(child, SIGCONT);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);  // the screen was asked to be painted again
  EXPECT_EQ(modes().c_lflag & (ICANON | ECHO), 0u);
}

TEST_F(SignalFixture, ADiscardedStopTakesTheTerminalAgain) {
  pid_t child = runChild(
      [this](ConsoleSignals&) {
        ::raise(SIGTSTP);  // an orphaned process group is not stopped
        bool keyMode = (modes().c_lflag & (ICANON | ECHO)) == 0;
        ::_exit(!keyMode ? 4 : ConsoleSignals::takeContinued() ? 0 : 3);
      },
      true);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no repaint asked; 4: the modes were left handed back";
  EXPECT_EQ(written(), "<reset>");
}

TEST_F(SignalFixture, AfterTheEndingOnlyTheCleanupRuns) {
  pid_t child = runChild([](ConsoleSignals& signals) {
    signals.releaseTerminal();
    ::raise(SIGTERM);
  });
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(written(), "<cleanup>");
}

TEST(ConsoleSignals, AnIgnoredSignalStaysIgnored) {
  pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGHUP, SIG_IGN);
    ConsoleSignals signals;
    ::raise(SIGHUP);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ConsoleSignals, ClosingPutsTheDispositionsAndTheStackBack) {
  stack_t stackBefore{};
  ASSERT_EQ(::sigaltstack(nullptr, &stackBefore), 0);
  {
    ConsoleSignals signals;
    stack_t during{};
    ::sigaltstack(nullptr, &during);
    EXPECT_NE(during.ss_sp, stackBefore.ss_sp);
  }
  stack_t stackAfter{};
  ::sigaltstack(nullptr, &stackAfter);
  EXPECT_EQ(stackAfter.ss_sp, stackBefore.ss_sp);
  EXPECT_EQ(stackAfter.ss_flags, stackBefore.ss_flags);

  std::vector<int> signals = {SIGPIPE, SIGXFSZ};
  for (int signal : endingSignals()) {
    signals.push_back(signal);
  }
  for (int signal : signals) {
    struct sigaction before {};
    ::sigaction(signal, nullptr, &before);
    {
      ConsoleSignals signals;
      struct sigaction during {};
      ::sigaction(signal, nullptr, &during);
      EXPECT_NE(during.sa_handler, before.sa_handler) << "signal " << signal;
    }
    struct sigaction after {};
    ::sigaction(signal, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << "signal " << signal;
  }
}

// A write that the system would answer with a signal that kills the process.
struct SignallingWrite {
  const char* name;
  int expectedErrno;
  // Returns the descriptor to write two bytes to, set up so that the write fails.
  int (*prepare)();
};

int pipeWithoutReader() {
  int ends[2];
  if (::pipe(ends) != 0) {
    return -1;
  }
  ::close(ends[0]);
  return ends[1];
}

int fileAtItsSizeLimit() {
  char name[] = "/tmp/arealist-fsize-XXXXXX";
  int fd = ::mkstemp(name);
  ::unlink(name);
  const rlimit oneByte{1, 1};
  ::setrlimit(RLIMIT_FSIZE, &oneByte);
  return fd;
}

TEST(ConsoleSignals, AWriteThatWouldRaiseASignalFailsWithItsError) {
  const SignallingWrite cases[] = {
      {"a pipe without a reader", EPIPE, pipeWithoutReader},
      {"a file at the file-size limit", EFBIG, fileAtItsSizeLimit},
  };
  for (const SignallingWrite& c : cases) {
    pid_t child = ::fork();
    if (child == 0) {
      ConsoleSignals signals;
      int fd = c.prepare();
      // The file takes one byte of the two; the next write passes the limit.
      ssize_t written = ::write(fd, "ab", 2);
      if (written == 1) {
        written = ::write(fd, "b", 1);
      }
      ::_exit(written < 0 && errno == c.expectedErrno ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << c.name << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.name << ": the write did not fail with its error";
  }
}

}  // namespace
}  // namespace arealist
