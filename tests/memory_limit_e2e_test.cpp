// The built program under every address-space limit from the one at which it
// completes down to the one at which the dynamic loader can no longer start it, one
// page at a time: whatever the limit, running out of memory ends in a report and
// exit status 1, never in std::terminate or a crash. The limit (RLIMIT_AS, as by
// `ulimit -v`) binds the program's process only. Each run sits in a terminal of its
// own with a key typed before the start, so a failure pause ends at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace arealist::e2e {
namespace {

constexpr rlim_t kPage = 4096;

const char* const kOldList = "the list of yesterday\r\n";
const char* const kOutOfMemoryLine = "arealist: out of memory before the screen could be set up\n";

struct LimitedRun {
  int status = -1;     // the exit status, 128 + n for death by signal n
  std::string screen;  // what the terminal received, without CRs
  std::string errors;  // standard error
};

// Everything readable from `fd` until its other end is closed.
std::string drain(int fd) {
  std::string bytes;
  char chunk[4096];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
      bytes.append(chunk, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return bytes;  // the end, or EIO once the terminal's last user has gone
    }
  }
}

// A board of 21 conferences, two display files and two header files.
class LimitedBoard {
 public:
  LimitedBoard() {
    testing::fixture::writeBoardFiles(folder_.board(),
                                      testing::fixture::BoardConfigFile("Limited Board", 20),
                                      testing::fixture::ConferenceDescFile::numbered(21));
    folder_.write("AREALIST.CFG",
                  "OUTFILE=C:\\BBS\\DISP\\LIST.TXT\r\n"
                  "OUTFILE=C:\\BBS\\DISP\\LIST.BBS /COLOR\r\n"
                  "GROUP=All Conferences /HEADER=A /INCLUDE=0-20\r\n"
                  "GROUP=By name /SORT /INCLUDE=0-20\r\n");
    // A top header of one long line: copying it needs memory after the store has
    // taken its own, so some limits end in the run-time report.
    folder_.write("AREALIST.TOP", "@0E@" + std::string(8000, '=') + "@07@\r\n");
    folder_.write("AREALIST.A", "Every conference there is\r\n");
  }

  // The display folder as before each run: the old plain list only.
  void resetDisplay() const {
    fs::remove_all(folder_.display());
    fs::create_directories(folder_.display());
    testing::fixture::writeFixtureFile(folder_.display(), "LIST.TXT", kOldList);
  }
  std::map<std::string, std::string> displayFiles() const { return folder_.displayFiles(); }

  // Runs the program with its address space limited to `limit` bytes, in a terminal
  // of `size`.
  LimitedRun run(rlim_t limit, winsize size) const {
    LimitedRun result;
    int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
      return result;
    }
    const std::string sub = ptsname(terminal);
    ioctl(terminal, TIOCSWINSZ, &size);
    // The key typed before the start is not echoed.
    int subFd = open(sub.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios modes{};
    tcgetattr(subFd, &modes);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(subFd, TCSANOW, &modes);
    (void)!write(terminal, "x", 1);
    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0) {
      return result;
    }
    ProgramLaunch launch(folder_.driveC(), folder_.board());
    const rlimit bound{limit, limit};

    pid_t child = fork();
    if (child == 0) {
      setsid();
      int own = open(sub.c_str(), O_RDWR);  // the terminal of its session
      if (own < 0 || dup2(own, 0) < 0 || dup2(own, 1) < 0 || dup2(errors[1], 2) < 0 ||
          setrlimit(RLIMIT_AS, &bound) != 0) {
        _exit(126);
      }
      launch.exec();
    }
    close(subFd);
    close(errors[1]);
    result.screen = drain(terminal);
    result.errors = drain(errors[0]);
    close(terminal);
    close(errors[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child) {
      result.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }
    std::erase(result.screen, '\r');
    return result;
  }

 private:
  BoardFolder folder_;
};

// What a run under a limit ended in.
enum class Ending {
  kLoaderRefused,    // the dynamic loader could not map the program (127)
  kComplete,         // exit status 0
  kOutOfMemoryLine,  // the one line on standard error, before the screen
  kStoreRefused,     // the record store's memory refused at start-up: ECode 1
  kServiceRefused,   // a file service of an input file met no memory: ECode 264 (DOS 8)
  kReport7,          // the run-time report with ErrorNumber 7
  kUnsound,          // anything else
};

const char* nameOf(Ending ending) {
  switch (ending) {
    case Ending::kLoaderRefused:
      return "the loader refused";
    case Ending::kComplete:
      return "complete";
    case Ending::kOutOfMemoryLine:
      return "the out-of-memory line";
    case Ending::kStoreRefused:
      return "ECode 1 from the store";
    case Ending::kServiceRefused:
      return "ECode 264 from a file service";
    case Ending::kReport7:
      return "the report with 7";
    case Ending::kUnsound:
      break;
  }
  return "unsound";
}

// `text` without its ECMA-48 control sequences (ESC [, parameters, a final byte).
std::string withoutControlSequences(const std::string& text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      i += 2;
      while (i < text.size() && (text[i] < 0x40 || text[i] > 0x7E)) {
        ++i;
      }
      continue;
    }
    shown += text[i];
  }
  return shown;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

Ending endingOf(const LimitedRun& run) {
  if (run.status == 127) {
    return Ending::kLoaderRefused;
  }
  if (run.status == 0 && run.errors.empty() && contains(run.screen, "Output files are complete")) {
    return Ending::kComplete;
  }
  if (run.status != 1) {
    return Ending::kUnsound;
  }
  if (run.errors == kOutOfMemoryLine && withoutControlSequences(run.screen).empty()) {
    return Ending::kOutOfMemoryLine;
  }
  // After a report, standard error names what failed in one line; nothing when the
  // memory ran out before that line could be made.
  const bool reasonOrNothing =
      run.errors.empty() || std::regex_match(run.errors, std::regex("arealist: [^\n]*\n"));
  if (!reasonOrNothing) {
    return Ending::kUnsound;
  }
  if (contains(run.screen, "ECode error: 1, Element: 2000")) {
    return Ending::kStoreRefused;
  }
  if (contains(run.screen, "ECode error: 264, Element: 2000")) {
    return Ending::kServiceRefused;
  }
  const bool seven = std::regex_search(run.screen, std::regex(R"( \+\+ TRACEBACK: 7(\D|$))"));
  if (seven && contains(run.screen, ">>PLEASE WRITE DOWN THE ERROR INFORMATION<<")) {
    return Ending::kReport7;
  }
  return Ending::kUnsound;
}

// The terminal of the runs: one smaller than 80 x 24 (the screen kept in memory and
// written as plain lines at the end) or one of 80 x 25 (drawn on as it goes).
struct TerminalCase {
  const char* name;
  winsize size;
};

void PrintTo(const TerminalCase& terminal, std::ostream* out) {
  *out << terminal.name;
}

class AddressSpaceLimit : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(AddressSpaceLimit, EveryLimitEndsInACompleteRunOrAReport) {
#ifdef AREALIST_SANITIZED_PROGRAM
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#endif
  const winsize size = GetParam().size;
  LimitedBoard board;
  board.resetDisplay();
  constexpr rlim_t kRoomy = rlim_t{1} << 30;
  ASSERT_EQ(endingOf(board.run(kRoomy, size)), Ending::kComplete);
  const std::map<std::string, std::string> complete = board.displayFiles();
  ASSERT_EQ(complete.size(), 2u);

  // The smallest limit (in pages) at which the run completes.
  rlim_t low = 1;
  rlim_t high = kRoomy / kPage;
  while (low < high) {
    const rlim_t middle = low + (high - low) / 2;
    board.resetDisplay();
    if (endingOf(board.run(middle * kPage, size)) == Ending::kComplete) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }

  // Down from there, page by page, until the loader has refused 16 pages in a row.
  std::map<Ending, int> seen;
  int refusedInARow = 0;
  for (rlim_t pages = low - 1; pages > 0 && refusedInARow < 16; --pages) {
    board.resetDisplay();
    const LimitedRun run = board.run(pages * kPage, size);
    const Ending ending = endingOf(run);
    ++seen[ending];
    refusedInARow = ending == Ending::kLoaderRefused ? refusedInARow + 1 : 0;
    ASSERT_NE(ending, Ending::kUnsound)
        << "limit " << pages * kPage / 1024 << " KiB: exit status " << run.status
        << "\nstandard error: " << run.errors << "\nscreen:\n"
        << run.screen;
    if (ending == Ending::kComplete) {
      EXPECT_EQ(board.displayFiles(), complete) << "limit " << pages * kPage / 1024 << " KiB";
      continue;
    }
    // A failed run leaves every display file whole: the old one, or the new one
    // when it was complete before the failure, and no temporary file.
    for (const auto& [name, bytes] : board.displayFiles()) {
      const bool whole = (name == "LIST.TXT" && bytes == kOldList) ||
                         (complete.count(name) == 1 && complete.at(name) == bytes);
      EXPECT_TRUE(whole) << "limit " << pages * kPage / 1024 << " KiB: " << name << " after "
                         << nameOf(ending);
    }
  }
  EXPECT_EQ(refusedInARow, 16) << "the walk did not reach the loader's limit";
  // The walk passed through the time before the screen exists.
  EXPECT_GT(seen[Ending::kOutOfMemoryLine], 0);
  for (const auto& [ending, count] : seen) {
    std::cout << nameOf(ending) << ": " << count << " limits\n";
  }
}

INSTANTIATE_TEST_SUITE_P(EachTerminal, AddressSpaceLimit,
                         ::testing::Values(TerminalCase{"Small", {10, 40, 0, 0}},
                                           TerminalCase{"DrawnOn", {25, 80, 0, 0}}),
                         [](const ::testing::TestParamInfo<TerminalCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace arealist::e2e
