// The built program in a real terminal: a tmux pane of 80 x 25 runs it on a small
// board, and the test reads the pane's screen (with the line that the ending
// scrolls off the top), the cursor, and the terminal's modes before and after.
//
// Each test has a tmux server of its own (its own socket), ended with the test.
// Waiting is a bounded poll for a file or a screen text, never a fixed sleep that
// the result depends on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "input/board_fixture.h"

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

// Polls `ready` until it holds or the run limit has passed.
bool waitUntil(const std::function<bool()>& ready) {
  auto deadline = steady_clock::now() + kRunLimit;
  while (!ready()) {
    if (steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::u32string ascii(const std::string& text) {
  return std::u32string(text.begin(), text.end());
}

// A tmux server with one pane of 80 x 25 running `script` in `directory` by `shell`.
class TerminalPane {
 public:
  // The socket is named after the run's folder, which is unique.
  TerminalPane(const fs::path& directory, const fs::path& script, const char* shell = "sh")
      : socket_(directory.filename().string()) {
    tmux("-f /dev/null new-session -d -x 80 -y 25 -s run -c " + shellQuoted(directory.string()) +
         " " + shellQuoted(std::string(shell) + " " + shellQuoted(script.string())));
  }
  ~TerminalPane() { tmux("kill-server"); }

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
  std::string terminalModes() {
    std::string tty = tmux("display-message -p -t run '#{pane_tty}'");
    tty.erase(tty.find_last_not_of('\n') + 1);
    return commandOutput("stty -g < " + shellQuoted(tty));
  }

 private:
  std::string socket_;
};

// The run's folder: a small board, and the script that the pane runs: the
// terminal's modes before and after, the program's pid and exit status.
class BoardRun {
 public:
  explicit BoardRun(const std::string& configuration) : folder_("arealist-e2e") {
    fixture::writeBoardFiles(folder_.path(), fixture::BoardConfigFile("Test Harbour BBS", 20),
                             fixture::ConferenceDescFile::numbered(21));
    fixture::writeFixtureFile(folder_.path(), "AREALIST.CFG", configuration);
    // Drive C is the run's folder, so the display file paths stay inside it.
    fixture::writeFixtureFile(folder_.path(), "run.sh",
                              "export AREALIST_DRIVE_C=" + shellQuoted(folder_.path().string()) +
                                  "\n"
                                  "stty -g > stty.before\n"
                                  "sh -c 'echo $$ > run.pid; exec \"$0\"' " +
                                  shellQuoted(AREALIST_PROGRAM) +
                                  "\n"
                                  "echo $? > run.status\n"
                                  "stty -g > stty.after\n"
                                  "exec sleep 600\n");
    // The same run under a shell with job control: the program is the terminal's
    // foreground job, stopped by Ctrl-Z and brought back by fg.
    fixture::writeFixtureFile(folder_.path(), "jobs.sh",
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
  fixture::ScratchDirectory folder_;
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
  ASSERT_TRUE(waitUntil([&] { return run.ended(); })) << "the run did not end";

  std::vector<std::u32string> lines = pane.screen();
  int top = frameTop(lines);
  ASSERT_GE(top, 0) << "no frame on the screen";
  std::u32string rule(77, U'\u2550');
  EXPECT_EQ(at(lines, top, 1, 1), U"\u2554" + rule + U"\u2557");
  EXPECT_EQ(at(lines, top, 25, 1), U"\u255A" + rule + U"\u255D");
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
  ASSERT_TRUE(waitUntil(pausing)) << "no pause on the screen";
  ASSERT_FALSE(run.ended());
  // While the run waits for a key the terminal is in single-key mode.
  std::string during = pane.terminalModes();
  EXPECT_NE(during, run.file("stty.before"));

  std::string pid = run.file("run.pid");
  ASSERT_NE(std::system(("kill -TERM " + pid).c_str()), -1);
  ASSERT_TRUE(waitUntil([&] { return run.ended(); })) << "the run did not end";
  EXPECT_EQ(run.file("run.status"), "143\n");  // ended by SIGTERM
  EXPECT_EQ(run.file("stty.after"), run.file("stty.before"));

  std::vector<std::u32string> lines = pane.screen();
  int top = frameTop(lines);
  ASSERT_GE(top, 0);
  EXPECT_TRUE(startsWith(at(lines, top, 20, 26), ascii("ERROR writing C:\\CONFLIST.TXT")));
  EXPECT_TRUE(startsWith(at(lines, top, 21, 32), ascii(" ++ TRACEBACK: 53")));
  // The cursor stands at the start of a fresh row below the frame.
  EXPECT_EQ(pane.cursor(), "0,24\n");
  EXPECT_EQ(at(lines, top, 25, 1), U"\u255A" + std::u32string(77, U'\u2550') + U"\u255D");
  // Neither the display file nor a temporary file is left behind.
  EXPECT_EQ(run.addedEntries(), std::vector<std::string>{});
}

TEST(TerminalEndToEnd, StopAndContinueGiveTheTerminalBackAndTakeItAgain) {
  BoardRun run(kVanishingHeaderConfiguration);
  run.addLink("AREALIST.H", "no-such-file");
  TerminalPane pane(run.folder(), run.jobScript(), "bash");
  const std::u32string notice = ascii(" Program will terminate in 5 seconds - or strike any key ");
  const std::u32string top = U"\u2554" + std::u32string(77, U'\u2550') + U"\u2557";
  auto pausing = [&] {
    std::vector<std::u32string> lines = pane.screen(false);
    return lines.size() >= 23 && lines[0] == top && startsWith(at(lines, 0, 23, 12), notice);
  };
  ASSERT_TRUE(waitUntil(pausing)) << "no pause on the screen";

  pane.tmux("send-keys -t run C-z");
  ASSERT_TRUE(waitUntil([&] { return run.complete("stty.stopped"); })) << "the run did not stop";
  EXPECT_EQ(run.file("stty.stopped"), run.file("stty.before"));

  // Brought back by fg: the single-key modes again, and the frame painted again
  // over what the shell wrote meanwhile.
  ASSERT_TRUE(waitUntil([&] {
    return pausing() && pane.terminalModes() != run.file("stty.before");
  })) << "the screen was not painted again";
  pane.tmux("send-keys -t run x");  // a key ends the pause
  ASSERT_TRUE(waitUntil([&] { return run.ended(); })) << "the run did not end";
  EXPECT_EQ(run.file("run.status"), "1\n");
  EXPECT_EQ(run.file("stty.after"), run.file("stty.before"));
}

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
  std::u32string rule(77, U'\u2550');
  EXPECT_EQ(lines[0], U"\u2554" + rule + U"\u2557");
  EXPECT_EQ(lines[23], U"\u255A" + rule + U"\u255D");
  EXPECT_TRUE(startsWith(at(lines, 0, 2, 13),
                         ascii(" AREALIST version 1.30, for Wildcat 3.x BBS data files ")));
  EXPECT_TRUE(startsWith(at(lines, 0, 8, 28), ascii("Reading MAKEWILD.DAT info")));
}

}  // namespace
}  // namespace arealist
