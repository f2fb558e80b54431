#include "host/posix/signals_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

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

TEST_F(SignalFixture, EndingSignalsHandTheTerminalBackAndEndByTheSignal) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2}) {
    pid_t child = runChild([signal](ConsoleSignals&) {
      const rlimit noCoreFile{0, 0};  // SIGQUIT's default action would write one
      ::setrlimit(RLIMIT_CORE, &noCoreFile);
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

TEST(ConsoleSignals, ClosingPutsTheDispositionsBack) {
  for (int signal : {SIGTERM, SIGUSR1, SIGPIPE, SIGXFSZ}) {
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
