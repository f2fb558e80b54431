// Support of the end-to-end tests that run the built program as a process: a board
// folder that serves as drive C, the run itself (output to a file, or in a small
// terminal with a key already typed, so that a failure pause ends at once), the
// screen that a run is expected to leave, and the comparison of texts line by line
// that names the first line that differs.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/board_fixture.h"

namespace arealist::e2e {

namespace fs = std::filesystem;

// How a run's standard input and output are connected.
enum class RunMode {
  // Output to a file, input from /dev/null: the plain rendering, no key ever waits.
  kPlain,
  // A terminal smaller than 80 x 24, with one key typed before the start: the plain
  // rendering still, and a failure pause ends after its first tenth of a second.
  kSmallTerminalWithKey,
};

struct RunResult {
  // The exit status; 128 + n when the program was ended by signal n, 124 when it did
  // not end within the time limit.
  int status = -1;
  // The screen in its plain rendering, with lone LF line ends.
  std::string screen;
  // What the program wrote to its standard error (nothing, for a sound run).
  std::string errors;
};

// A scratch folder that serves as drive C of a run, with the board folder C:\BBS in
// it, where the program starts and finds its input files, and the folder of the
// display files C:\BBS\DISP.
class BoardFolder {
 public:
  BoardFolder();
  const fs::path& driveC() const { return scratch_.path(); }
  fs::path board() const { return driveC() / "BBS"; }
  fs::path display() const { return board() / "DISP"; }

  // Writes a file of the board folder.
  void write(std::string_view name, std::string_view bytes) const;
  // Runs the program in the board folder.
  RunResult run(RunMode mode = RunMode::kPlain) const;
  // The files of the display folder with their contents.
  std::map<std::string, std::string> displayFiles() const;

 private:
  testing::fixture::ScratchDirectory scratch_;
};

// Runs `program` with `arguments` and `workingDirectory` as its working directory and
// drive C bound to `driveC`, with `environment` (NAME=value entries) added to the small
// environment of a run; the run is ended when it takes longer than a minute.
RunResult runProgram(const fs::path& program, const fs::path& driveC,
                     const fs::path& workingDirectory, RunMode mode,
                     const std::vector<std::string>& environment = {},
                     const std::vector<std::string>& arguments = {});

// The program ready to be started in a child process that a test forks itself (to
// give it descriptors or limits of its own): its path and the small environment of
// a run with drive C bound to `driveC`, made before the fork.
class ProgramLaunch {
 public:
  // With `wrapper`, the program is started by it: the wrapper's program and its
  // arguments, then the program's path (as unshare or setpriv start a program).
  ProgramLaunch(const fs::path& driveC, const fs::path& workingDirectory,
                const std::vector<std::string>& wrapper = {});
  ProgramLaunch(const ProgramLaunch&) = delete;
  ProgramLaunch& operator=(const ProgramLaunch&) = delete;
  // In the child: enters the working directory and becomes the program; ends the
  // child with status 126 when it cannot.
  [[noreturn]] void exec();

 private:
  std::vector<std::string> words_;
  std::string directory_;
  std::vector<std::string> entries_;
  std::vector<char*> arguments_;
  std::vector<char*> environment_;
};

// A write lease on a file, as a file server takes one for its client: an open of the
// file by another process waits until the lease is given up, or until the system
// breaks it after its lease-break time (45 seconds unless set otherwise). It holds a
// run in the middle of its work for as long as a test needs, on a file that is a
// regular file to the run. The lease-break signal (SIGIO) is caught and passed over,
// so that the programs the test starts get it with its default action.
class FileLease {
 public:
  explicit FileLease(const fs::path& path);
  ~FileLease();
  FileLease(const FileLease&) = delete;
  FileLease& operator=(const FileLease&) = delete;
  // False when the file system takes no lease (the test is then to be skipped).
  bool held() const { return fd_ >= 0; }
  // Gives the lease up: the open that waits for it goes on.
  void giveUp();

 private:
  int fd_ = -1;
};

// Waits until process `pid` waits in the open(2) of an existing file, as an open of a
// leased file does (the program waits in no other); false when the process ends
// first or does not within a minute. It looks again and again at what /proc says of
// the process: the open follows the event a test waits for (the new display file
// made) within a moment.
bool waitUntilWaitingInOpen(const std::string& pid);

// The first child process of process `parent` (as unshare -f starts its program);
// nullopt when the parent ends first or none comes within a minute.
std::optional<pid_t> childProcessOf(pid_t parent);

// The names in `folder` that begin as the new files of display files do.
std::vector<std::string> newDisplayFiles(const fs::path& folder);

// `text` in single quotes for the shell.
std::string shellQuoted(const std::string& text);

// The code points of a UTF-8 text, so that columns can be counted.
std::u32string decodeUtf8(std::string_view text);

// Whether the tests run as root (a tmpfs can be mounted, permissions do not bind).
bool runningAsRoot();

// The path of the built program.
fs::path programPath();

// Reads a whole file; empty when it cannot be read.
std::string fileBytes(const fs::path& path);

// Copies `from` into `to`, folders and all.
void copyFolder(const fs::path& from, const fs::path& to);

// The screen that a run leaves in its plain rendering: the frame of 24 rows with the
// banner, and the texts a test places on it. Rows and columns are 1-based.
class ExpectedScreen {
 public:
  ExpectedScreen();
  // Writes `text` (UTF-8) from `column` of `row`.
  ExpectedScreen& at(int row, int column, std::string_view text);
  // Writes `text` centred on `row` as the status lines are.
  ExpectedScreen& centred(int row, std::string_view text);
  // The board name on row 6 and the rows of the reading phases that were reached
  // (1 to 3: MAKEWILD.DAT, AREALIST.CFG, CONFDESC.DAT).
  ExpectedScreen& reading(std::string_view boardName, int phases);
  // The "Writing: " rows of the display files, from row 12.
  ExpectedScreen& writing(const std::vector<std::string>& paths);
  // The rows as the plain rendering writes them: no trailing blanks, LF line ends.
  std::string text() const;

 private:
  std::vector<std::u32string> rows_;
};

// Success when `expected` and `actual` agree; otherwise a failure that names the
// first line that differs (1-based), with both versions of it and the column of the
// first difference. Lines end at `lineEnd`; bytes of 128 and above are shown as
// their code page 437 characters when `cp437` is set, and control bytes as \xNN.
::testing::AssertionResult sameLines(std::string_view what, std::string_view expected,
                                     std::string_view actual, std::string_view lineEnd, bool cp437);

// A display file (code page 437, CR LF lines) against its expected bytes.
::testing::AssertionResult sameDisplayFile(std::string_view name, std::string_view expected,
                                           std::string_view actual);

// A plain screen (UTF-8, LF lines) against the expected one.
::testing::AssertionResult sameScreen(const ExpectedScreen& expected, std::string_view actual);

}  // namespace arealist::e2e
