// The built program in a real terminal: a tmux pane of 80 x 25 runs it on a small
// board, and the test reads the pane's screen (with the line that the ending
// scrolls off the top), the cursor, and the terminal's modes before and after.
//
// Each test has a tmux server of its own (its own socket), ended with the test.
// Waiting is for an event: the pane's output (copied to a log by tmux) or a change in
// the run's folders wakes the test, which then looks again; nothing waits for a time.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "testing/board_fixture.h"

namespace arealist {
namespace {

namespace fs = std::filesystem;
using e2e::decodeUtf8;
using e2e::fileBytes;
using e2e::shellQuoted;
using std::chrono::steady_clock;

constexpr auto kRunLimit = std::chrono::seconds(30);

// The standard output of a shell command.
std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return out;
  }
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
    out.append(chunk, got);
  }
  pclose(pipe);
  return out;
}

std::u32string ascii(const std::string& text) {
  return std::u32string(text.begin(), text.end());
}

// A rule of the frame: `left`, 77 double lines and `right`.
std::u32string frameRule(char32_t left, char32_t right) {
  std::u32string row(1, left);
  row.append(77, U'\u2550');
  row += right;
  return row;
}

// A tmux server with one pane of 80 x 25 running `script` in `directory` by `shell`.
class TerminalPane {
 public:
  // The socket is named after the run's folder, which is unique.
  TerminalPane(const fs::path& directory, const fs::path& script, const char* shell = "sh")
      : socket_(directory.filename().string()),
        directory_(directory),
        output_(directory.string() + ".pane") {
    fs::create_directories(output_);
    // The pane waits for the log to be piped before it starts the script, so that not
    // even the first bytes of a fast run are missing from the log.
    tmux("-f /dev/null new-session -d -x 80 -y 25 -s run -c " + shellQuoted(directory.string()) +
         " " +
         shellQuoted("tmux wait-for piped && exec " + std::string(shell) + " " +
                     shellQuoted(script.string())));
    // tmux writes what the pane receives to the log after it has taken it onto the
    // pane's screen, so a change of the log means a new screen to look at.
    tmux("pipe-pane -O -t run " +
         shellQuoted("exec cat >> " + shellQuoted((output_ / "output").string())));
    tmux("wait-for -S piped");
  }
  ~TerminalPane() {
    tmux("kill-server");
    std::error_code ignored;
    fs::remove_all(output_, ignored);
  }

  // Waits until `ready` holds, looking again at every change of the pane's screen or of
  // the files in the run's folder and its folders (and at every open of `opened`), for
  // the run limit at the most. Only the test's own reads are not changes.
  bool waitUntil(const std::function<bool()>& ready, const fs::path& opened = {}) {
    int changes = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (changes < 0) {
      return false;
    }
    constexpr std::uint32_t kWritten =
        IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_ATTRIB;
    inotify_add_watch(changes, output_.c_str(), kWritten);
    inotify_add_watch(changes, directory_.c_str(), kWritten);
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory_, error)) {
      if (entry.is_directory(error) && !entry.is_symlink(error)) {
        inotify_add_watch(changes, entry.path().c_str(), kWritten);
      }
    }
    if (!opened.empty()) {
      inotify_add_watch(changes, opened.c_str(), IN_OPEN);
    }
    auto deadline = steady_clock::now() + kRunLimit;
    bool held = ready();
    while (!held && steady_clock::now() < deadline) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
      pollfd wake{changes, POLLIN, 0};
      if (poll(&wake, 1, static_cast<int>(left.count()) + 1) > 0) {
        char events[4096];
        while (read(changes, events, sizeof events) > 0) {
        }
      }
      held = ready();
    }
    close(changes);
    return held;
  }

  std::string tmux(const std::string& arguments) {
    return commandOutput("env -u TMUX tmux -L " + socket_ + " " + arguments + " 2>/dev/null");
  }
  // The pane's lines, from the oldest line of its history.
  std::vector<std::u32string> screen(bool history = true) {
    std::vector<std::u32string> lines;
    std::stringstream text(
        tmux(history ? "capture-pane -p -S - -t run" : "capture-pane -p -t run"));
    for (std::string line; std::getline(text, line);) {
      lines.push_back(decodeUtf8(line));
    }
    return lines;
  }
  std::string cursor() { return tmux("display-message -p -t run '#{cursor_x},#{cursor_y}'"); }
  // The bytes the pane has received so far, as the program wrote them.
  std::string received() const { return fileBytes(output_ / "output"); }
  std::string terminalModes() {
    std::string tty = tmux("display-message -p -t run '#{pane_tty}'");
    tty.erase(tty.find_last_not_of('\n') + 1);
    return commandOutput("stty -g < " + shellQuoted(tty));
  }

 private:
  std::string socket_;
  fs::path directory_;
  // Where the log of the pane's output is kept: beside the run's folder, not in it.
  fs::path output_;
};

// The run's folder: a small board, and the script that the pane runs: the
// terminal's modes before and after, the program's pid and exit status.
class BoardRun {
 public:
  // `launcher`, when given, is a command (shell words) that runs the program as its
  // arguments' last word, in the same process (it execs); `options` (shell words) are
  // the program's arguments.
  explicit BoardRun(const std::string& configuration, const std::string& launcher = "",
                    const std::string& options = "")
      : folder_("arealist-e2e") {
    testing::fixture::writeBoardFiles(folder_.path(),
                                      testing::fixture::BoardConfigFile("Test Harbour BBS", 20),
                                      testing::fixture::ConferenceDescFile::numbered(21));
    testing::fixture::writeFixtureFile(folder_.path(), "AREALIST.CFG", configuration);
    // Drive C is the run's folder, so the display file paths stay inside it.
    // No core file: SIGQUIT's default action would write one into the folder.
    testing::fixture::writeFixtureFile(folder_.path(), "run.sh",
                                       "ulimit -c 0\n"
                                       "export AREALIST_DRIVE_C=" +
                                           shellQuoted(folder_.path().string()) +
                                           "\n"
                                           "stty -g > stty.before\n"
                                           "sh -c 'echo $$ > run.pid; exec \"$@\"' sh " +
                                           launcher + " " + shellQuoted(AREALIST_PROGRAM) + " " +
                                           options +
                                           "\n"
                                           "echo $? > run.status\n"
                                           "stty -g > stty.after\n"
                                           "exec sleep 600\n");
    // The same run under a shell with job control: the program is the terminal's
    // foreground job, stopped by Ctrl-Z and brought back by fg.
    testing::fixture::writeFixtureFile(folder_.path(), "jobs.sh",
                                       "set -m\n"
                                       "export AREALIST_DRIVE_C=" +
                                           shellQuoted(folder_.path().string()) +
                                           "\n"
                                           "stty -g > stty.before\n" +
                                           shellQuoted(AREALIST_PROGRAM) +
                                           "\n"
                                           "stty -g > stty.stopped\n"
                                           "fg > /dev/null\n"
                                           "echo $? > run.status\n"
                                           "stty -g > stty.after\n"
                                           "exec sleep 600\n");
    initialEntries_ = entries();
  }
  const fs::path& folder() const { return folder_.path(); }
  fs::path script() const { return folder_.path() / "run.sh"; }
  fs::path jobScript() const { return folder_.path() / "jobs.sh"; }
  bool ended() const { return complete("stty.after"); }
  std::string file(const char* name) const { return fileBytes(folder_.path() / name); }
  // The script has written the whole line of `name` (the shell creates the file
  // before the command writes to it).
  bool complete(const char* name) const {
    std::string text = file(name);
    return !text.empty() && text.back() == '\n';
  }
  // A symbolic link in the folder, from before the run.
  void addLink(const char* name, const char* target) {
    fs::create_symlink(target, folder_.path() / name);
    initialEntries_ = entries();
  }
  // The names in the run's folder, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The names that the run added to the folder, besides the script's own files.
  std::vector<std::string> addedEntries() const {
    std::vector<std::string> added;
    for (const std::string& name : entries()) {
      bool script = name.rfind("stty.", 0) == 0 || name.rfind("run.", 0) == 0;
      if (!script && !std::binary_search(initialEntries_.begin(), initialEntries_.end(), name)) {
        added.push_back(name);
      }
    }
    return added;
  }

 private:
  testing::fixture::ScratchDirectory folder_;
  std::vector<std::string> initialEntries_;
};

// The row of the frame's top line, or -1.
int frameTop(const std::vector<std::u32string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(U"\u2554", 0) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Row `row` (1-based, of the frame) from `column` (1-based) on.
std::u32string at(const std::vector<std::u32string>& lines, int top, int row, int column) {
  std::size_t index = static_cast<std::size_t>(top + row - 1);
  if (index >= lines.size() || lines[index].size() < static_cast<std::size_t>(column)) {
    return {};
  }
  return lines[index].substr(static_cast<std::size_t>(column - 1));
}

bool startsWith(const std::u32string& text, const std::u32string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

const char* const kBoardConfiguration =
    "OUTFILE=C:\\CONFLIST.TXT\r\n"
    "GROUP=All Conferences /INCLUDE=0-20\r\n";

// The group's header file AREALIST.H is found in the folder but cannot be opened (a
// link to nothing): an unexpected failure with its 5-second pause.
const char* const kVanishingHeaderConfiguration =
    "OUTFILE=C:\\CONFLIST.TXT\r\n"
    "GROUP=All Conferences /HEADER=H /INCLUDE=0-20\r\n";

TEST(TerminalEndToEnd, ARunDrawsTheFrameAndLeavesTheTerminalAsItWas) {
  BoardRun run(kBoardConfiguration);
  TerminalPane pane(run.folder(), run.script());
  ASSERT_TRUE(pane.waitUntil([&] { return run.ended(); })) << "the run did not end";

  std::vector<std::u32string> lines = pane.screen();
  int top = frameTop(lines);
  ASSERT_GE(top, 0) << "no frame on the screen";
  EXPECT_EQ(at(lines, top, 1, 1), frameRule(U'\u2554', U'\u2557'));
  EXPECT_EQ(at(lines, top, 25, 1), frameRule(U'\u255A', U'\u255D'));
  EXPECT_TRUE(startsWith(at(lines, top, 2, 13),
                         ascii(" AREALIST version 1.30, for Wildcat 3.x BBS data files ")));
  EXPECT_EQ(at(lines, top, 2, 79), U"\u2551");
  EXPECT_TRUE(startsWith(at(lines, top, 6, 32), ascii("Test Harbour BBS")));
  EXPECT_TRUE(startsWith(at(lines, top, 8, 28), ascii("Reading MAKEWILD.DAT info")));
  EXPECT_TRUE(startsWith(at(lines, top, 12, 28), ascii("Writing: C:\\CONFLIST.TXT")));
  EXPECT_TRUE(startsWith(at(lines, top, 14, 29), ascii("Output file is complete")));
  EXPECT_EQ(run.file("run.status"), "0\n");
  EXPECT_EQ(run.addedEntries(), std::vector<std::string>{"CONFLIST.TXT"});

  // The ending's line break scrolled the frame up by one; the cursor stands at the
  // start of the row below it.
  EXPECT_EQ(pane.cursor(), "0,24\n");
  EXPECT_EQ(run.file("stty.after"), run.file("stty.before"));
}

TEST(TerminalEndToEnd, ASigtermDuringThePauseRestoresTheTerminal) {
  BoardRun run(kVanishingHeaderConfiguration);
  run.addLink("AREALIST.H", "no-such-file");
  TerminalPane pane(run.folder(), run.script());
  const std::u32string notice = ascii(" Program will terminate in 5 seconds - or strike any key ");
  auto pausing = [&] {
    std::vector<std::u32string> lines = pane.screen();
    int top = frameTop(lines);
    return top >= 0 && startsWith(at(lines, top, 23, 12), notice);
  };
  ASSERT_TRUE(pane.waitUntil(pausing)) << "no pause on the screen";
  ASSERT_FALSE(run.ended());
  // While the run waits for a key the terminal is in single-key mode.
  std::string during = pane.terminalModes();
  EXPECT_NE(during, run.file("stty.before"));

  std::string pid = run.file("run.pid");
  ASSERT_NE(std::system(("kill -TERM " + pid).c_str()), -1);
  ASSERT_TRUE(pane.waitUntil([&] { return run.ended(); })) << "the run did not end";
  EXPECT_EQ(run.file("run.status"), "143\n");  // ended by SIGTERM
  EXPECT_EQ(run.file("stty.after"), run.file("stty.before"));

  std::vector<std::u32string> lines = pane.screen();
  int top = frameTop(lines);
  ASSERT_GE(top, 0);
  EXPECT_TRUE(startsWith(at(lines, top, 20, 26), ascii("ERROR writing C:\\CONFLIST.TXT")));
  EXPECT_TRUE(startsWith(at(lines, top, 21, 32), ascii(" ++ TRACEBACK: 53")));
  // The cursor stands at the start of a fresh row below the frame.
  EXPECT_EQ(pane.cursor(), "0,24\n");
  EXPECT_EQ(at(lines, top, 25, 1), frameRule(U'\u255A', U'\u255D'));
  // Neither the display file nor a temporary file is left behind.
  EXPECT_EQ(run.addedEntries(), std::vector<std::string>{});
}

TEST(TerminalEndToEnd, StopAndContinueGiveTheTerminalBackAndTakeItAgain) {
  BoardRun run(kVanishingHeaderConfiguration);
  run.addLink("AREALIST.H", "no-such-file");
  TerminalPane pane(run.folder(), run.jobScript(), "bash");
  const std::u32string notice = ascii(" Program will terminate in 5 seconds - or strike any key ");
  const std::u32string top = frameRule(U'\u2554', U'\u2557');
  auto pausing = [&] {
    std::vector<std::u32string> lines = pane.screen(false);
    return lines.size() >= 23 && lines[0] == top && startsWith(at(lines, 0, 23, 12), notice);
  };
  ASSERT_TRUE(pane.waitUntil(pausing)) << "no pause on the screen";

  pane.tmux("send-keys -t run C-z");
  ASSERT_TRUE(pane.waitUntil([&] { return run.complete("stty.stopped"); }))
      << "the run did not stop";
  EXPECT_EQ(run.file("stty.stopped"), run.file("stty.before"));

  // Brought back by fg: the single-key modes again, and the frame painted again
  // over what the shell wrote meanwhile.
  ASSERT_TRUE(pane.waitUntil([&] {
    return pausing() && pane.terminalModes() != run.file("stty.before");
  })) << "the screen was not painted again";
  pane.tmux("send-keys -t run x");  // a key ends the pause
  ASSERT_TRUE(pane.waitUntil([&] { return run.ended(); })) << "the run did not end";
  EXPECT_EQ(run.file("run.status"), "1\n");
  EXPECT_EQ(run.file("stty.after"), run.file("stty.before"));
}

// --quiet keeps a run silent only where no terminal shows it: on a terminal the
// screen is drawn as always.
TEST(TerminalEndToEnd, AQuietRunOnATerminalDrawsTheScreenAsAlways) {
  BoardRun run(kBoardConfiguration, "", "--quiet");
  TerminalPane pane(run.folder(), run.script());
  ASSERT_TRUE(pane.waitUntil([&] { return run.ended(); })) << "the run did not end";
  std::vector<std::u32string> lines = pane.screen();
  int top = frameTop(lines);
  ASSERT_GE(top, 0) << "no frame on the screen";
  EXPECT_TRUE(startsWith(at(lines, top, 14, 29), ascii("Output file is complete")));
  EXPECT_EQ(run.file("run.status"), "0\n");
  EXPECT_EQ(run.addedEntries(), std::vector<std::string>{"CONFLIST.TXT"});
}

// A terminal that TERM calls "dumb", or does not name at all (TERM unset or empty),
// cannot address its cursor: it receives the screen once at the end as the plain
// lines that a file gets, and no control sequence at all.
struct UnnamedTerminal {
  const char* name;
  const char* launcher;  // sets TERM for the run
};

void PrintTo(const UnnamedTerminal& terminal, std::ostream* out) {
  *out << terminal.name;
}

class UnaddressableTerminal : public ::testing::TestWithParam<UnnamedTerminal> {};

TEST_P(UnaddressableTerminal, GetsThePlainScreenOnceAtTheEnd) {
  BoardRun run(kBoardConfiguration, GetParam().launcher);
  const std::string plainRun = "cd " + shellQuoted(run.folder().string()) + " && " +
                               shellQuoted(AREALIST_PROGRAM) + " > screen.txt 2>&1 < /dev/null";
  ASSERT_EQ(std::system(plainRun.c_str()), 0);
  // The pane has 25 rows, so its frame has one row of blanks more than the 24 of the
  // file's: the row above the bottom line is there twice.
  std::string plain = run.file("screen.txt");
  ASSERT_NE(plain.find("Output file is complete"), std::string::npos) << plain;
  const std::size_t bottom = plain.rfind('\n', plain.size() - 2) + 1;
  const std::size_t aboveBottom = plain.rfind('\n', bottom - 2) + 1;
  plain.insert(bottom, plain.substr(aboveBottom, bottom - aboveBottom));

  TerminalPane pane(run.folder(), run.script());
  // The terminal puts a CR before each LF.
  auto lines = [&] {
    std::string text = pane.received();
    std::erase(text, '\r');
    return text;
  };
  EXPECT_TRUE(pane.waitUntil([&] { return run.ended() && lines() == plain; }))
      << "the terminal received:\n"
      << lines();
  EXPECT_EQ(run.file("run.status"), "0\n");
  EXPECT_EQ(pane.received().find('\x1b'), std::string::npos) << "a control sequence was sent";
  EXPECT_EQ(run.file("stty.after"), run.file("stty.before"));
}

INSTANTIATE_TEST_SUITE_P(TerminalEndToEnd, UnaddressableTerminal,
                         ::testing::Values(UnnamedTerminal{"Dumb", "env TERM=dumb"},
                                           UnnamedTerminal{"Unset", "env -u TERM"},
                                           UnnamedTerminal{"Empty", "env TERM="}),
                         [](const ::testing::TestParamInfo<UnnamedTerminal>& info) {
                           return std::string(info.param.name);
                         });

TEST(PlainEndToEnd, OutputToAFileIsTheScreenAsPlainLines) {
  BoardRun run(kBoardConfiguration);
  std::string command = "cd " + shellQuoted(run.folder().string()) + " && " +
                        shellQuoted(AREALIST_PROGRAM) + " > screen.txt 2>&1 < /dev/null";
  ASSERT_NE(std::system(command.c_str()), -1);
  std::string text = run.file("screen.txt");
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << "a control sequence in the file";
  std::vector<std::u32string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    EXPECT_TRUE(line.empty() || line.back() != ' ') << "trailing blank: " << line;
    lines.push_back(decodeUtf8(line));
  }
  // Row k of the 24-row screen is line k.
  ASSERT_GE(lines.size(), 24u);
  EXPECT_EQ(lines[0], frameRule(U'\u2554', U'\u2557'));
  EXPECT_EQ(lines[23], frameRule(U'\u255A', U'\u255D'));
  EXPECT_TRUE(startsWith(at(lines, 0, 2, 13),
                         ascii(" AREALIST version 1.30, for Wildcat 3.x BBS data files ")));
  EXPECT_TRUE(startsWith(at(lines, 0, 8, 28), ascii("Reading MAKEWILD.DAT info")));
}

// Runs cut short on a real system: a signal while the run pauses after a failure
// report (5 seconds, or 15 for a refused display folder) or while a display file is
// being written, and a refused display folder whose pause a key ends. Each case
// waits for the screen (or the folder) to show the moment, then acts at once; none
// sleeps through a pause.

const char* const kDisplayFolderConfiguration =
    "OUTFILE=C:\\DISP\\CONFLIST.TXT\r\n"
    "GROUP=All Conferences /INCLUDE=0-20\r\n";
const char* const kDisplayFolderHeaderConfiguration =
    "OUTFILE=C:\\DISP\\CONFLIST.TXT\r\n"
    "GROUP=All Conferences /HEADER=H /INCLUDE=0-20\r\n";
const char* const kYesterdaysList = "the list of yesterday\r\n";

const char* const kFiveSecondNotice = " Program will terminate in 5 seconds - or strike any key ";
const char* const kFifteenSecondNotice = "Program will terminate in 15 seconds - or strike any key";

enum class Moment {
  // A group header that is listed but cannot be opened (53): a link to nothing is
  // found by the directory search and gone when it is opened, like a file removed
  // between the two.
  kFiveSecondPause,
  kFifteenSecondPause,  // the display folder refuses the new file (70)
  // The top header is a file that another program holds a lease on (as a file server
  // does): its open waits until the lease is given up.
  kWriting,
};

enum class Refusal {
  kReadOnlyMount,     // a read-only bind mount in a mount namespace of the run's own
  kUnprivilegedUser,  // a folder without write permission, the run as user 65534
};

struct Interruption {
  const char* name;
  Moment moment;
  int signal;  // 0: a key ends the pause
  Refusal refusal = Refusal::kReadOnlyMount;
};

void PrintTo(const Interruption& interruption, std::ostream* out) {
  *out << interruption.name;
}

bool commandSucceeds(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The text of a screen row of the frame, from its column 2 on.
std::string rowText(const std::vector<std::u32string>& lines, int top, int row) {
  std::string text;
  for (char32_t point : at(lines, top, row, 2)) {
    text += point < 0x80 ? static_cast<char>(point) : '?';
  }
  return text;
}

// Whether a read-only bind mount can be made in a mount namespace of its own.
bool canMountReadOnly() {
  testing::fixture::ScratchDirectory probe("arealist-mount");
  const std::string folder = shellQuoted(probe.path().string());
  return commandSucceeds("unshare -m sh -c 'mount --bind " + folder + " " + folder +
                         " && mount -o remount,bind,ro " + folder + " " + folder + "'");
}

const fs::perms kEveryoneReads = fs::perms::owner_all | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec;
const fs::perms kEveryoneWrites = fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::group_write |
                                  fs::perms::others_read | fs::perms::others_write;

class InterruptedRun : public ::testing::TestWithParam<Interruption> {
 protected:
  // Where the display folder is to refuse new files: the command that runs the
  // program so (empty: none is needed), or nullopt when the machine cannot. Root is
  // not bound by permission bits, so it needs a read-only mount, or another user.
  static std::optional<std::string> refusingLauncher(Refusal refusal) {
    if (!e2e::runningAsRoot()) {
      return std::string();
    }
    if (refusal == Refusal::kUnprivilegedUser) {
      if (!commandSucceeds("command -v setpriv")) {
        return std::nullopt;
      }
      return std::string("setpriv --reuid=65534 --regid=65534 --clear-groups");
    }
    if (!canMountReadOnly()) {
      return std::nullopt;
    }
    // The script runs in the run's folder: it mounts DISP over itself, read-only.
    return std::string("unshare -m sh readonly.sh DISP");
  }

  // Makes the display folder refuse new files, as the launcher expects; the folder
  // whose modes are to be put back for its removal, or an empty path.
  static fs::path refuse(const BoardRun& run, Refusal refusal) {
    const fs::path display = run.folder() / "DISP";
    if (!e2e::runningAsRoot()) {
      fs::permissions(display, fs::perms::owner_read | fs::perms::owner_exec);
      return display;
    }
    if (refusal == Refusal::kUnprivilegedUser) {
      // Everyone may enter the folders and read them, and the board files (opened
      // for reading and writing) are everyone's; the display folder is root's.
      fs::permissions(run.folder(), kEveryoneReads);
      fs::permissions(display, kEveryoneReads);
      for (const char* name : {"MAKEWILD.DAT", "CONFDESC.DAT"}) {
        fs::permissions(run.folder() / name, kEveryoneWrites);
      }
    } else {
      testing::fixture::writeFixtureFile(run.folder(), "readonly.sh",
                                         "mount --bind \"$1\" \"$1\" || exit 99\n"
                                         "mount -o remount,bind,ro \"$1\" \"$1\" || exit 99\n"
                                         "shift\n"
                                         "exec \"$@\"\n");
    }
    return {};
  }
};

// Gives a folder its owner's full modes back, so that it can be removed.
struct ModesBack {
  fs::path folder;
  ~ModesBack() {
    std::error_code ignored;
    if (!folder.empty()) {
      fs::permissions(folder, fs::perms::owner_all, ignored);
    }
  }
};

TEST_P(InterruptedRun, HandsTheTerminalBackAndKeepsTheOldDisplayFile) {
  const Interruption& c = GetParam();
  std::string launcher;
  if (c.moment == Moment::kFifteenSecondPause) {
    std::optional<std::string> refusing = refusingLauncher(c.refusal);
    if (!refusing.has_value()) {
      GTEST_SKIP() << "this machine cannot make the display folder refuse new files";
    }
    launcher = *refusing;
  }
  const bool header = c.moment == Moment::kFiveSecondPause;
  BoardRun run(header ? kDisplayFolderHeaderConfiguration : kDisplayFolderConfiguration, launcher);
  fs::create_directory(run.folder() / "DISP");
  testing::fixture::writeFixtureFile(run.folder() / "DISP", "CONFLIST.TXT", kYesterdaysList);
  ModesBack modesBack;
  std::optional<e2e::FileLease> lease;
  switch (c.moment) {
    case Moment::kFiveSecondPause:
      run.addLink("AREALIST.H", "no-such-file");
      break;
    case Moment::kFifteenSecondPause:
      modesBack.folder = refuse(run, c.refusal);
      break;
    case Moment::kWriting:
      testing::fixture::writeFixtureFile(run.folder(), "AREALIST.TOP", "Welcome\r\n");
      lease.emplace(run.folder() / "AREALIST.TOP");
      if (!lease->held()) {
        GTEST_SKIP() << "this file system takes no leases";
      }
      break;
  }

  TerminalPane pane(run.folder(), run.script());
  auto rowShows = [&](int row, const std::string& text) {
    std::vector<std::u32string> lines = pane.screen();
    int top = frameTop(lines);
    return top >= 0 && rowText(lines, top, row).find(text) != std::string::npos;
  };
  switch (c.moment) {
    case Moment::kFiveSecondPause:
      ASSERT_TRUE(pane.waitUntil([&] { return rowShows(23, kFiveSecondNotice); }))
          << "no 5-second pause on the screen";
      EXPECT_TRUE(rowShows(21, " ++ TRACEBACK: 53"));
      break;
    case Moment::kFifteenSecondPause:
      ASSERT_TRUE(pane.waitUntil([&] { return rowShows(23, kFifteenSecondNotice); }))
          << "no 15-second pause on the screen; exit status " << run.file("run.status");
      EXPECT_TRUE(rowShows(20, "ERROR writing C:\\DISP\\CONFLIST.TXT"));
      EXPECT_TRUE(rowShows(22, "DOS REFUSES ACCESS TO TARGET FILE - CHECK DIRECTORY"));
      break;
    case Moment::kWriting:
      // The new file stands beside the old one while the run waits for its header.
      ASSERT_TRUE(pane.waitUntil([&] {
        return run.complete("run.pid") && e2e::newDisplayFiles(run.folder() / "DISP").size() == 1;
      })) << "no display file being written";
      ASSERT_TRUE(e2e::waitUntilWaitingInOpen(run.file("run.pid")))
          << "the run does not wait for its header file";
      EXPECT_TRUE(rowShows(12, "Writing: C:\\DISP\\CONFLIST.TXT"));
      break;
  }
  ASSERT_FALSE(run.ended());

  if (c.signal == 0) {
    pane.tmux("send-keys -t run x");
  } else {
    std::string pid = run.file("run.pid");
    ASSERT_TRUE(commandSucceeds("kill -" + std::to_string(c.signal) + " " + pid));
  }
  ASSERT_TRUE(pane.waitUntil([&] { return run.ended(); })) << "the run did not end";
  const int status = c.signal == 0 ? 1 : 128 + c.signal;
  EXPECT_EQ(run.file("run.status"), std::to_string(status) + "\n");
  EXPECT_EQ(run.file("stty.after"), run.file("stty.before"));
  // The cursor stands at the start of a fresh row below the frame.
  EXPECT_EQ(pane.cursor(), "0,24\n");

  // The old display file is as it was, and nothing is left beside it.
  EXPECT_EQ(fileBytes(run.folder() / "DISP" / "CONFLIST.TXT"), kYesterdaysList);
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(run.folder() / "DISP")) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"CONFLIST.TXT"});
}

// The number of the descriptor that `pid` holds open on `target`, or -1.
int descriptorOn(const std::string& pid, const fs::path& target) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/" + pid + "/fd", error)) {
    if (fs::read_symlink(entry.path(), error) == target) {
      return std::atoi(entry.path().filename().c_str());
    }
  }
  return -1;
}

// The process runs out of file handles while it writes the first of two display
// files: its top header is a file that the test holds a lease on, so the run waits
// in the header's open in the middle of the file (the open's handle already set
// aside); meanwhile its limit of open files is lowered to the new file's handle
// number. The first file is still completed (it needs no new handle), the second
// cannot be created: the run-time report with 67, the old second file as it was, no
// temporary file.
TEST(TerminalEndToEnd, RunningOutOfFileHandlesShowsTraceback67AndKeepsTheOldFile) {
#ifdef AREALIST_SANITIZED_PROGRAM
  GTEST_SKIP() << "the sanitizers' own checks need file handles (a pipe to probe memory), "
                  "so a sanitized program cannot run out of them soundly";
#endif
  if (!commandSucceeds("command -v prlimit")) {
    GTEST_SKIP() << "prlimit is not installed";
  }
  BoardRun run(
      "OUTFILE=C:\\DISP\\LIST1.TXT\r\n"
      "OUTFILE=C:\\DISP\\LIST2.TXT\r\n"
      "GROUP=All Conferences /INCLUDE=0-20\r\n");
  const fs::path display = run.folder() / "DISP";
  fs::create_directory(display);
  testing::fixture::writeFixtureFile(display, "LIST1.TXT", kYesterdaysList);
  testing::fixture::writeFixtureFile(display, "LIST2.TXT", kYesterdaysList);
  testing::fixture::writeFixtureFile(run.folder(), "AREALIST.TOP", "Welcome to the harbour\r\n");
  e2e::FileLease lease(run.folder() / "AREALIST.TOP");
  if (!lease.held()) {
    GTEST_SKIP() << "this file system takes no leases";
  }
  TerminalPane pane(run.folder(), run.script());
  ASSERT_TRUE(pane.waitUntil([&] {
    return run.complete("run.pid") && e2e::newDisplayFiles(display).size() == 1;
  })) << "no display file being written";
  std::string pid = run.file("run.pid");
  pid.erase(pid.find_last_not_of('\n') + 1);
  ASSERT_TRUE(e2e::waitUntilWaitingInOpen(pid)) << "the run does not wait for its header file";
  const int newFile = descriptorOn(pid, display / e2e::newDisplayFiles(display).front());
  ASSERT_GE(newFile, 0);

  // The lowest handle number free once the header and the new file are closed is the
  // new file's: a limit of that number leaves no handle to open.
  ASSERT_TRUE(
      commandSucceeds("prlimit --pid " + pid + " --nofile=" + std::to_string(newFile) + ":"));
  lease.giveUp();

  const std::u32string notice = ascii(kFiveSecondNotice);
  auto rowShows = [&](int row, const std::string& text) {
    std::vector<std::u32string> lines = pane.screen();
    int top = frameTop(lines);
    return top >= 0 && rowText(lines, top, row).find(text) != std::string::npos;
  };
  ASSERT_TRUE(pane.waitUntil([&] { return rowShows(23, kFiveSecondNotice); }))
      << "no 5-second pause on the screen:\n"
      << pane.tmux("capture-pane -p -t run");
  EXPECT_TRUE(rowShows(20, "ERROR writing C:\\DISP\\LIST2.TXT"));
  EXPECT_TRUE(rowShows(21, " ++ TRACEBACK: 67"));
  pane.tmux("send-keys -t run x");  // a key ends the pause
  ASSERT_TRUE(pane.waitUntil([&] { return run.ended(); })) << "the run did not end";
  EXPECT_EQ(run.file("run.status"), "1\n");
  EXPECT_EQ(run.file("stty.after"), run.file("stty.before"));

  std::string first = fileBytes(display / "LIST1.TXT");
  EXPECT_EQ(first.rfind("Welcome to the harbour\r\n \r\n", 0), 0u) << first;
  EXPECT_NE(first.find("Conference 0020"), std::string::npos) << "the first file is not complete";
  EXPECT_EQ(fileBytes(display / "LIST2.TXT"), kYesterdaysList);
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(display)) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"LIST1.TXT", "LIST2.TXT"}));
}

const Interruption kInterruptions[] = {
    {"SigtermDuringTheFiveSecondPause", Moment::kFiveSecondPause, 15},
    {"SigintDuringTheFiveSecondPause", Moment::kFiveSecondPause, 2},
    {"SigtermDuringTheFifteenSecondPause", Moment::kFifteenSecondPause, 15},
    {"SigintDuringTheFifteenSecondPause", Moment::kFifteenSecondPause, 2},
    {"SigtermWhileWriting", Moment::kWriting, 15},
    {"SigintWhileWriting", Moment::kWriting, 2},
    {"SigquitDuringTheFiveSecondPause", Moment::kFiveSecondPause, SIGQUIT},
    {"SigalrmDuringTheFiveSecondPause", Moment::kFiveSecondPause, SIGALRM},
    {"Sigusr1DuringTheFiveSecondPause", Moment::kFiveSecondPause, SIGUSR1},
    {"Sigusr2DuringTheFiveSecondPause", Moment::kFiveSecondPause, SIGUSR2},
    {"SigquitWhileWriting", Moment::kWriting, SIGQUIT},
    {"SigalrmWhileWriting", Moment::kWriting, SIGALRM},
    {"Sigusr1WhileWriting", Moment::kWriting, SIGUSR1},
    {"Sigusr2WhileWriting", Moment::kWriting, SIGUSR2},
    // The rarer signals whose default action ends the process: each removes the new
    // file and hands the terminal back, then ends the run by itself.
    {"SigxcpuWhileWriting", Moment::kWriting, SIGXCPU},
    {"SigpwrWhileWriting", Moment::kWriting, SIGPWR},
    {"SigvtalrmWhileWriting", Moment::kWriting, SIGVTALRM},
    {"SigprofWhileWriting", Moment::kWriting, SIGPROF},
    {"SigsysWhileWriting", Moment::kWriting, SIGSYS},
    {"SigtrapWhileWriting", Moment::kWriting, SIGTRAP},
    {"SigabrtWhileWriting", Moment::kWriting, SIGABRT},
    {"SigbusWhileWriting", Moment::kWriting, SIGBUS},
    {"SigsegvWhileWriting", Moment::kWriting, SIGSEGV},
    {"SigillWhileWriting", Moment::kWriting, SIGILL},
    {"SigfpeWhileWriting", Moment::kWriting, SIGFPE},
    {"SigioWhileWriting", Moment::kWriting, SIGIO},
    {"SigstkfltWhileWriting", Moment::kWriting, SIGSTKFLT},
    {"SigrtminWhileWriting", Moment::kWriting, SIGRTMIN},
    {"SigrtmaxWhileWriting", Moment::kWriting, SIGRTMAX},
    {"SigsegvDuringTheFiveSecondPause", Moment::kFiveSecondPause, SIGSEGV},
    {"SigabrtDuringTheFiveSecondPause", Moment::kFiveSecondPause, SIGABRT},
    {"SigrtminDuringTheFifteenSecondPause", Moment::kFifteenSecondPause, SIGRTMIN},
    {"AKeyEndsTheFiveSecondPauseOfAHeaderThatVanished", Moment::kFiveSecondPause, 0},
    {"AKeyEndsTheFifteenSecondPauseOfAReadOnlyFolder", Moment::kFifteenSecondPause, 0},
    {"AKeyEndsTheFifteenSecondPauseOfAFolderTheUserMayNotWrite", Moment::kFifteenSecondPause, 0,
     Refusal::kUnprivilegedUser},
};

INSTANTIATE_TEST_SUITE_P(TerminalEndToEnd, InterruptedRun, ::testing::ValuesIn(kInterruptions),
                         [](const ::testing::TestParamInfo<Interruption>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace arealist
