/*
 * Starts the built program as a separate process and compares what it leaves behind with what a
 * test expects. A run is written out as a shell script whose output, errors and exit status land
 * in files of a scratch folder, from which the result is read back. Tests that need their own
 * fork, or that must hold a run in mid-work, use a prepared exec instead, a file lease and polling
 * of /proc. The expected screen is drawn on a grid of code points and turned into text, then
 * compared line by line as display files are.
 */
#include "e2e_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/cp437.h"
#include "base/line_geometry.h"
#include "driver/driver.h"

namespace arealist::e2e {

namespace {

constexpr int kScreenRows = 24;
// A string and not a number, as it is only ever pasted into the text of a shell command.
constexpr const char* kRunLimitSeconds = "60";

// The environment of a run: nothing of the caller's, so that no PATH directory of
// the machine holds an input file and no colour setting leaks in.
std::string runEnvironment(const fs::path& driveC, const std::vector<std::string>& added) {
  std::string command =
      "env -i PATH=/usr/bin:/bin TERM=vt100 AREALIST_DRIVE_C=" + shellQuoted(driveC.string());
  // The added entries come after the fixed ones, and env takes its assignments in order, so an
  // entry that names TERM again replaces vt100.
  for (const std::string& entry : added) {
    command += ' ';
    // An entry may be quoted as a whole: env, not the shell, splits it at the equals sign.
    command += shellQuoted(entry);
  }
  return command;
}

// The program and its arguments, each quoted for the shell.
std::string commandWords(const fs::path& program, const std::vector<std::string>& arguments) {
  std::string words = shellQuoted(program.string());
  for (const std::string& argument : arguments) {
    words += ' ';
    words += shellQuoted(argument);
  }
  return words;
}

// The shell commands of a plain run: output to a file, no keyboard.
std::string plainRunScript(const std::string& command, const std::string& environment,
                           const fs::path& workingDirectory, const fs::path& out) {
  // When cd fails, the script ends before a status file exists, and runProgram then reports -1.
  // The echo has to follow the run directly, as any command between them would replace $?.
  return "cd " + shellQuoted(workingDirectory.string()) + " || exit 1\n" + environment +
         " /usr/bin/timeout " + kRunLimitSeconds + " " + command + " < /dev/null > " +
         shellQuoted((out / "screen").string()) + " 2> " + shellQuoted((out / "errors").string()) +
         "\necho $? > " + shellQuoted((out / "status").string()) + "\n";
}

// The shell commands of a run in a terminal of 40 x 10 (script's): the key is typed
// once the terminal is set up (no echo), so it waits when the program starts. Standard
// error goes to a file of its own, so that the screen is the screen alone.
std::string terminalRunScript(const std::string& command, const std::string& environment,
                              const fs::path& workingDirectory, const fs::path& out) {
  const std::string keys = shellQuoted((out / "keys").string());
  const std::string ready = shellQuoted((out / "ready").string());
  // The ready file is made only after stty has switched the echo off, so a key sent later does not
  // show up on the screen. The exec lets the status of timeout become that of the terminal
  // session, and --foreground keeps the program able to read from the terminal.
  const std::string inner = "stty rows 10 cols 40 -echo; : > " + ready +
                            "; exec timeout --foreground " + kRunLimitSeconds + " " + command +
                            " 2> " + shellQuoted((out / "errors").string());
  // Opening a FIFO waits for the other end, so the reader must already run in the background when
  // descriptor 3 is opened for writing. That descriptor stays open until after the wait, since
  // closing it earlier would give script an end of input in mid-run. The wait for the ready file
  // is bounded: 3000 sleeps of 0.01 s, some 30 seconds, after which the key is sent anyway. The
  // inner command is quoted a second time because script hands it to another shell.
  return "cd " + shellQuoted(workingDirectory.string()) + " || exit 1\n" + "mkfifo " + keys + "\n" +
         "(exec " + environment + " script -qec " + shellQuoted(inner) + " /dev/null < " + keys +
         " > " + shellQuoted((out / "screen").string()) + " 2>&1) &\n" + "run=$!\n" + "exec 3> " +
         keys + "\n" + "tries=0; while [ ! -e " + ready + " ] && [ $tries -lt 3000 ]; do " +
         "sleep 0.01; tries=$((tries + 1)); done\n" +
         // A run that has ended already (a report without a pause) no longer reads the
         // key: the write then fails, and must not end this shell before the status.
         "(trap '' PIPE; printf x >&3) 2> /dev/null\n" + "wait $run\n" + "echo $? > " +
         shellQuoted((out / "status").string()) + "\n" + "exec 3>&-\n";
}

// Drops the CR that a terminal puts before each LF.
std::string withoutCarriageReturns(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the CR directly before an LF goes: "a\r\r\n" becomes "a\r\n", and a CR at the very end
    // of the text stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;
    }
    out += text[i];
  }
  return out;
}

// The lines are views into the text, which must outlive them. A final line end adds no empty line,
// so "a\nb" and "a\nb\n" both give two lines, while "a\n\n" gives "a" and an empty one. The line
// end must not be empty, or the start would never advance.
std::vector<std::string_view> splitLines(std::string_view text, std::string_view lineEnd) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(lineEnd, start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + lineEnd.size();
  }
  return lines;
}

std::string shown(std::string_view line, bool cp437) {
  std::string out = "\"";
  for (char c : line) {
    // Where char is signed, a byte such as 0xC9 is negative and would miss the test for 0x80 and
    // above.
    unsigned char byte = static_cast<unsigned char>(c);
    // Bytes of a UTF-8 text from 0x80 up fall through to the last branch and are copied unchanged,
    // which keeps their sequences whole.
    if (cp437 && byte >= 0x80) {
      appendUtf8(out, cp437ToCodePoint(byte));
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The 1-based character position of the first difference of two lines.
std::size_t firstDifferingColumn(std::string_view expected, std::string_view actual, bool cp437) {
  // When one line is the beginning of the other, the result is the column just after the shared
  // part: "ab" against "abc" gives 3.
  std::size_t column = 1;
  for (std::size_t i = 0; i < expected.size() && i < actual.size(); ++i) {
    if (expected[i] != actual[i]) {
      return column;
    }
    // In UTF-8 a continuation byte does not start a character.
    if (cp437 || (static_cast<unsigned char>(expected[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return column;
}

}  // namespace

std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one is
      // added and a new one is opened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The text has to be well-formed UTF-8, as continuation bytes are not checked. A sequence cut off
// by the end of the text still yields one code point from the bytes that are there.
std::u32string decodeUtf8(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    // The mask keeps the payload bits of the lead byte. For E2 95 90, extra is 2 and the mask
    // 0x0F, which leaves 2; the two continuation bytes then make it 0x95 and 0x2550.
    char32_t point = extra == 0 ? lead : lead & (0x3Fu >> extra);
    for (std::size_t k = 1; k <= extra && i + k < text.size(); ++k) {
      point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    }
    out.push_back(point);
    i += extra + 1;
  }
  return out;
}

fs::path programPath() {
  return AREALIST_PROGRAM;
}

bool runningAsRoot() {
  // The test command exits with 0 only for user id 0; a shell that cannot be started counts as not
  // root.
  return std::system("[ \"$(id -u)\" = 0 ]") == 0;
}

std::string fileBytes(const fs::path& path) {
  // Reading up to the end of the stream, not by file size, also suits files under /proc, which
  // report a size of zero.
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void copyFolder(const fs::path& from, const fs::path& to) {
  // Files in the target with the same name are overwritten, others there stay. A failure throws.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

RunResult runProgram(const fs::path& program, const fs::path& driveC,
                     const fs::path& workingDirectory, RunMode mode,
                     const std::vector<std::string>& environment,
                     const std::vector<std::string>& arguments) {
  // The result is read into strings before this folder goes out of scope at the return.
  testing::fixture::ScratchDirectory out("arealist-run");
  const std::string bound = runEnvironment(driveC, environment);
  const std::string command = commandWords(program, arguments);
  const std::string script = mode == RunMode::kPlain
                                 ? plainRunScript(command, bound, workingDirectory, out.path())
                                 : terminalRunScript(command, bound, workingDirectory, out.path());
  testing::fixture::writeFixtureFile(out.path(), "run.sh", script);
  RunResult result;
  // Only a failure to create the child is looked at here. The status of the program itself travels
  // through the status file, because the shell's own one is that of its last command.
  if (std::system(("sh " + shellQuoted((out.path() / "run.sh").string())).c_str()) == -1) {
    return result;
  }
  std::string status = fileBytes(out.path() / "status");
  result.status = status.empty() ? -1 : std::atoi(status.c_str());
  result.screen = withoutCarriageReturns(fileBytes(out.path() / "screen"));
  result.errors = fileBytes(out.path() / "errors");
  return result;
}

// Builds the argument and environment arrays that execve needs, as pointers into the strings of
// this object. No shell is involved, so nothing is quoted. A copy would point into the strings of
// the original, hence the deleted copy operations.
ProgramLaunch::ProgramLaunch(const fs::path& driveC, const fs::path& workingDirectory,
                             const std::vector<std::string>& wrapper)
    : words_(wrapper),
      directory_(workingDirectory.string()),
      entries_{"PATH=/usr/bin:/bin", "TERM=vt100", "AREALIST_DRIVE_C=" + driveC.string()} {
  // The path must be added before the pointers are taken, since a growing vector moves its strings
  // and short strings keep their characters inside themselves.
  words_.push_back(programPath().string());
  for (std::string& word : words_) {
    arguments_.push_back(word.data());
  }
  arguments_.push_back(nullptr);
  for (std::string& entry : entries_) {
    environment_.push_back(entry.data());
  }
  environment_.push_back(nullptr);
}

// Makes system calls only and allocates nothing, as after a fork another thread's heap lock may
// remain held for good in the child. A relative program path is resolved from the working
// directory just entered, and PATH is not searched.
void ProgramLaunch::exec() {
  if (chdir(directory_.c_str()) == 0) {
    execve(arguments_[0], arguments_.data(), environment_.data());
  }
  // Reached only when chdir or execve has failed. Unlike exit, _exit does not run the exit
  // handlers or flush the stdio buffers inherited from the test.
  _exit(126);
}

namespace {

// Does nothing, but its being installed keeps SIGIO from ending the test process, which is the
// default action.
void onLeaseBreak(int) {}

}  // namespace

FileLease::FileLease(const fs::path& path) {
  // Caught rather than ignored: an ignored signal stays ignored in the programs the
  // test starts, a caught one is theirs to take as they will.
  struct sigaction caught {};
  caught.sa_handler = onLeaseBreak;
  // System calls of the test that the signal interrupts are resumed where the system allows it,
  // instead of failing with EINTR.
  caught.sa_flags = SA_RESTART;
  sigemptyset(&caught.sa_mask);
  sigaction(SIGIO, &caught, nullptr);
  // The handler is in place by now, so a lease break cannot arrive before it. Close-on-exec
  // matters because a lease belongs to the open file, which a started program would otherwise
  // share.
  fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
  // The system grants a write lease only while nobody else has the file open. On refusal the
  // descriptor is dropped at once, so held() reports false.
  if (fd_ >= 0 && fcntl(fd_, F_SETLEASE, F_WRLCK) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

FileLease::~FileLease() {
  giveUp();
}

// May be called early and again by the destructor: with fd_ at -1 the second call does nothing,
// and cannot close a number that has been reused meanwhile.
void FileLease::giveUp() {
  if (fd_ >= 0) {
    // The explicit unlock ends the lease even while a forked child still has a copy of the
    // descriptor; the close alone would not.
    fcntl(fd_, F_SETLEASE, F_UNLCK);
    close(fd_);
    fd_ = -1;
  }
}

namespace {

// Whether the openat(2) that /proc shows as `call` ("number dirfd path flags ...", in
// hex) opens an existing file, waiting: no directory, no new file, no O_NONBLOCK, no
// open of a path alone (O_PATH, as the program walks a path). The
// program opens every existing file without waiting first, and waits only in the
// open made again for a file whose lease must be given up.
bool waitsForAFile(const std::string& call) {
  std::istringstream fields(call);
  std::string number;
  std::string directory;
  std::string path;
  std::string flags;
  fields >> number >> directory >> path >> flags;
  // On x86-64, flags of 0x80000 (O_CLOEXEC alone) count as a waiting open, while 0x80800 does not,
  // as it includes O_NONBLOCK.
  const unsigned long bits = std::strtoul(flags.c_str(), nullptr, 16);
  return !flags.empty() && (bits & (O_NONBLOCK | O_DIRECTORY | O_CREAT | O_PATH)) == 0;
}

}  // namespace

bool waitUntilWaitingInOpen(const std::string& pid) {
  std::string number = pid;
  // A pid read from a command's output may end in a newline: "4711\n" becomes "4711".
  number.erase(number.find_last_not_of('\n') + 1);
  const fs::path process = "/proc/" + number;
  // The space after the number keeps a longer call number with the same first digits from
  // matching.
  const std::string open = std::to_string(SYS_openat) + " ";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!fs::exists(process / "stat")) {
      return false;  // the process has ended
    }
    // The system call it waits in; where that may not be read, the kernel function.
    std::string call = fileBytes(process / "syscall");
    if (call.rfind(open, 0) == 0 && waitsForAFile(call)) {
      return true;
    }
    // The flags cannot be checked on this path, so a kernel function with "lease" in its name has
    // to be enough.
    if (call.empty() && fileBytes(process / "wchan").find("lease") != std::string::npos) {
      return true;
    }
    // One millisecond between looks, so that the polling does not take up a processor.
    const timespec moment{0, 1000000};
    nanosleep(&moment, nullptr);
  }
  return false;
}

std::optional<pid_t> childProcessOf(pid_t parent) {
  // The list belongs to the main thread, whose thread id equals the process id; children started
  // by other threads are not in it.
  const fs::path children =
      "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    std::istringstream listed(fileBytes(children));
    long child = 0;
    // An empty list makes the extraction fail, and the search goes on.
    if (listed >> child) {
      return static_cast<pid_t>(child);
    }
    if (!fs::exists("/proc/" + std::to_string(parent) + "/stat")) {
      return std::nullopt;
    }
    const timespec moment{0, 1000000};
    nanosleep(&moment, nullptr);
  }
  return std::nullopt;
}

std::vector<std::string> newDisplayFiles(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code given, a folder that cannot be opened yields no names instead of an
  // exception. The order of the names is that of the directory, not sorted.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(".arealist-", 0) == 0) {
      names.push_back(name);
    }
  }
  return names;
}

BoardFolder::BoardFolder() : scratch_("arealist-board") {
  // Creates the board folder too, as the display folder lies inside it.
  fs::create_directories(display());
}

void BoardFolder::write(std::string_view name, std::string_view bytes) const {
  testing::fixture::writeFixtureFile(board(), name, bytes);
}

RunResult BoardFolder::run(RunMode mode) const {
  return runProgram(programPath(), driveC(), board(), mode);
}

std::map<std::string, std::string> BoardFolder::displayFiles() const {
  // Keyed by file name, so a comparison does not depend on the order in which the directory lists
  // its files.
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(display())) {
    files[entry.path().filename().string()] = fileBytes(entry.path());
  }
  return files;
}

ExpectedScreen::ExpectedScreen() : rows_(kScreenRows, std::u32string(kScreenColumns, U' ')) {
  // 77 rule characters and two corners make a frame 79 columns wide; column 80 stays blank.
  const std::u32string rule(77, U'\u2550');
  rows_[0].replace(0, 79, U"\u2554" + rule + U"\u2557");
  rows_[kScreenRows - 1].replace(0, 79, U"\u255A" + rule + U"\u255D");
  // Rows here are 1-based, so this covers rows 2 to 23, between the top and bottom edges.
  for (int row = 2; row < kScreenRows; ++row) {
    at(row, 1, "\u2551");
    at(row, 79, "\u2551");
  }
  centred(2, kBannerLine1);
  centred(3, kBannerLine2);
  centred(4, kBannerLine3);
  // Index 4 is row 5. The divider has to come after the loop, which has put plain side bars at
  // both ends of this row.
  rows_[4].replace(0, 79, U"\u2560" + rule + U"\u2563");
}

ExpectedScreen& ExpectedScreen::at(int row, int column, std::string_view text) {
  // The row is not checked and must lie between 1 and 24; a column beyond the row's end leaves the
  // row unchanged.
  std::u32string& line = rows_[static_cast<std::size_t>(row - 1)];
  std::u32string points = decodeUtf8(text);
  std::size_t start = static_cast<std::size_t>(column - 1);
  if (start < line.size()) {
    line.replace(start, std::min(points.size(), line.size() - start), points);
  }
  return *this;
}

ExpectedScreen& ExpectedScreen::centred(int row, std::string_view text) {
  // The limit is counted in code points, so a multi-byte character is never split, and it keeps
  // the text inside the side bars.
  std::u32string points = decodeUtf8(text).substr(0, 76);
  std::string cut;
  for (char32_t point : points) {
    appendUtf8(cut, point);
  }
  // Five characters start at column 38 and six at column 37; the longest text, 76, covers columns
  // 2 to 77.
  return at(row, 40 - static_cast<int>(points.size() / 2), cut);
}

ExpectedScreen& ExpectedScreen::reading(std::string_view boardName, int phases) {
  static const char* const kPhases[] = {"Reading MAKEWILD.DAT info", "Reading AREALIST.CFG info",
                                        "Reading CONFDESC.DAT info"};
  centred(6, boardName);
  // At most 3 phases, the size of the table. With 2, rows 8 and 9 are filled; with 0, the board
  // name stands alone.
  for (int phase = 0; phase < phases; ++phase) {
    centred(8 + phase, kPhases[phase]);
  }
  return *this;
}

ExpectedScreen& ExpectedScreen::writing(const std::vector<std::string>& paths) {
  // Twelve paths fill rows 12 to 23; a further one would land on the bottom edge.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    centred(12 + static_cast<int>(i), "Writing: " + paths[i]);
  }
  return *this;
}

std::string ExpectedScreen::text() const {
  std::string out;
  for (const std::u32string& row : rows_) {
    // A row of blanks alone becomes an empty line, so the text keeps one line for each row.
    std::size_t end = row.find_last_not_of(U' ');
    std::u32string kept = end == std::u32string::npos ? std::u32string() : row.substr(0, end + 1);
    for (char32_t point : kept) {
      appendUtf8(out, point);
    }
    out += '\n';
  }
  return out;
}

::testing::AssertionResult sameLines(std::string_view what, std::string_view expected,
                                     std::string_view actual, std::string_view lineEnd,
                                     bool cp437) {
  if (expected == actual) {
    return ::testing::AssertionSuccess();
  }
  std::vector<std::string_view> want = splitLines(expected, lineEnd);
  std::vector<std::string_view> got = splitLines(actual, lineEnd);
  std::size_t line = 0;
  // Stops at the first difference or at the end of the shorter text; the branches below tell these
  // cases apart.
  while (line < want.size() && line < got.size() && want[line] == got[line]) {
    ++line;
  }
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << what << ": line " << line + 1;
  if (line < want.size() && line < got.size()) {
    failure << " differs from column " << firstDifferingColumn(want[line], got[line], cp437)
            << "\n  expected: " << shown(want[line], cp437)
            << "\n  actual:   " << shown(got[line], cp437);
  } else if (line < want.size()) {
    failure << " is missing (the text has " << got.size() << " of the " << want.size()
            << " lines expected)\n  expected: " << shown(want[line], cp437);
  } else if (line < got.size()) {
    failure << " is one too many (" << want.size() << " lines expected, " << got.size()
            << " written)\n  actual:   " << shown(got[line], cp437);
  } else {
    // Reached when the split lines are equal but the bytes are not, as for "a\nb" against
    // "a\nb\n". The line number given is then one past the last line, here 3.
    failure << ": the lines agree, their line ends differ (" << expected.size()
            << " bytes expected, " << actual.size() << " written)";
  }
  return failure;
}

::testing::AssertionResult sameDisplayFile(std::string_view name, std::string_view expected,
                                           std::string_view actual) {
  // A lone LF does not end a line here: it stays within its line and appears as \x0A in the
  // failure message.
  return sameLines(name, expected, actual, "\r\n", true);
}

::testing::AssertionResult sameScreen(const ExpectedScreen& expected, std::string_view actual) {
  // The expected text is a temporary that lives until the comparison returns, and the failure
  // message holds its own copy of the lines it shows.
  return sameLines("screen", expected.text(), actual, "\n", false);
}

}  // namespace arealist::e2e
