// The command line of the built program as a process: --help, -h, /? and --version
// answer on standard output with exit status 0; every other argument is refused with
// one line on standard error and exit status 2; --quiet keeps a sound night silent,
// -C starts the run or the check in the board's directory. Each runs in the folder of the sample
// board whose display files an earlier run wrote, and leaves every file and folder of
// its drive as it was: the same bytes, the same time of change, nothing added. --check
// reads the board and leaves every file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "e2e_support.h"

namespace arealist::e2e {
namespace {

const fs::path kSampleBoard = fs::path(AREALIST_SOURCE_DIR) / "examples" / "board";

struct EntryState {
  std::string bytes;
  fs::file_time_type changed;
  bool operator==(const EntryState&) const = default;
};

// Every file and folder below a root (the root too, as "."), by relative path.
using FolderState = std::map<std::string, EntryState>;

FolderState stateOf(const fs::path& root) {
  FolderState state;
  state["."] = {"", fs::last_write_time(root)};
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    EntryState& held = state[fs::relative(entry.path(), root).string()];
    held.changed = entry.last_write_time();
    if (entry.is_regular_file()) {
      held.bytes = fileBytes(entry.path());
    }
  }
  return state;
}

// The paths whose entry differs, was added or went away.
std::string changesBetween(const FolderState& before, const FolderState& after) {
  std::string changes;
  for (const auto& [path, entry] : before) {
    const auto found = after.find(path);
    if (found == after.end()) {
      changes += " gone:" + path;
    } else if (!(found->second == entry)) {
      changes += " changed:" + path;
    }
  }
  for (const auto& [path, entry] : after) {
    if (before.count(path) == 0) {
      changes += " added:" + path;
    }
  }
  return changes;
}

// Drive C with the sample board in C:\WC30 and the display files of a run in
// C:\WC30\DISP, every entry's time of change set a year back, so that a run that
// rewrote a file, or made one and took it away again, would show.
class WrittenBoard {
 public:
  WrittenBoard() : driveC_("arealist-arguments") {
    copyFolder(kSampleBoard, driveC_.path());
    fs::create_directories(driveC_.path() / "WC30" / "DISP");
    firstRun_ = run(RunMode::kPlain, {});
    const fs::file_time_type yearBack =
        fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(driveC_.path())) {
      entries.push_back(entry.path());
    }
    // The files before their folders, which a change of a file's time leaves alone.
    std::sort(entries.rbegin(), entries.rend());
    entries.push_back(driveC_.path());
    for (const fs::path& entry : entries) {
      fs::last_write_time(entry, yearBack);
    }
    before_ = stateOf(driveC_.path());
  }

  const RunResult& firstRun() const { return firstRun_; }
  const fs::path& driveC() const { return driveC_.path(); }

  RunResult run(RunMode mode, const std::vector<std::string>& arguments) const {
    return runProgram(programPath(), driveC(), driveC() / "WC30", mode, {}, arguments);
  }
  // The program run by a tracer, `tracer` being its words before the program's path.
  // (The leak check of a sanitizer build cannot work in a traced process.)
  RunResult runTraced(const std::vector<std::string>& tracer,
                      const std::vector<std::string>& arguments) const {
    std::vector<std::string> words(tracer.begin() + 1, tracer.end());
    words.push_back(programPath().string());
    words.insert(words.end(), arguments.begin(), arguments.end());
    return runProgram(tracer.front(), driveC(), driveC() / "WC30", RunMode::kPlain,
                      {"ASAN_OPTIONS=detect_leaks=0"}, words);
  }

  // What changed on drive C since the board was written; empty when nothing did.
  std::string changes() const { return changesBetween(before_, stateOf(driveC())); }

 private:
  testing::fixture::ScratchDirectory driveC_;
  RunResult firstRun_;
  FolderState before_;
};

TEST(CommandLineEndToEnd, ARunWithoutArgumentsStillWritesTheDisplayFiles) {
  WrittenBoard board;
  ASSERT_EQ(board.firstRun().status, 0) << board.firstRun().screen;
  ASSERT_EQ(board.changes(), "");

  RunResult run = board.run(RunMode::kPlain, {});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.screen.find("Output files are complete"), std::string::npos) << run.screen;
  // The same bytes, written anew: the check of the runs below sees a rewrite.
  EXPECT_EQ(board.changes(),
            " changed:WC30/DISP changed:WC30/DISP/CONFLIST.BBS changed:WC30/DISP/CONFLIST.RIP"
            " changed:WC30/DISP/CONFLIST.TXT changed:WC30/DISP/ECHOLIST.BBS");
}

TEST(CommandLineEndToEnd, HelpShowsTheUsageAndTouchesNothing) {
  for (const char* option : {"--help", "-h", "/?"}) {
    SCOPED_TRACE(option);
    WrittenBoard board;
    ASSERT_EQ(board.firstRun().status, 0) << board.firstRun().screen;
    RunResult run = board.run(RunMode::kPlain, {option});
    EXPECT_EQ(run.status, 0);
    // The usage alone: no screen was drawn.
    EXPECT_EQ(run.screen, usageText());
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(board.changes(), "");
  }
}

TEST(CommandLineEndToEnd, VersionShowsTheVersionAndTouchesNothing) {
  WrittenBoard board;
  ASSERT_EQ(board.firstRun().status, 0) << board.firstRun().screen;
  RunResult run = board.run(RunMode::kPlain, {"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.screen, "arealist 1.30\n");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(board.changes(), "");
}

TEST(CommandLineEndToEnd, AnyOtherArgumentIsRefusedInOneLineAndTouchesNothing) {
  struct Case {
    const char* argument;
    const char* named;
  } cases[] = {
      {"--hlep", "'--hlep'"},
      {"-x", "'-x'"},
      {"foo", "'foo'"},
      {"", "an empty argument"},
      {"--verbose", "--verbose goes with --check"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("argument [") + c.argument + "]");
    WrittenBoard board;
    ASSERT_EQ(board.firstRun().status, 0) << board.firstRun().screen;
    RunResult run = board.run(RunMode::kPlain, {c.argument});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.screen, "");
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_EQ(run.errors.back(), '\n');
    EXPECT_NE(run.errors.find(c.named), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("--help"), std::string::npos) << run.errors;
    EXPECT_EQ(board.changes(), "");
  }
}

// The check on the sample board: no finding, the plan, no file changed. Beside each
// display file a new file was begun and given up, as a run begins one: the display
// folder's time of change is all that moves.
TEST(CommandLineEndToEnd, CheckReadsTheBoardAndChangesNoFile) {
  WrittenBoard board;
  ASSERT_EQ(board.firstRun().status, 0) << board.firstRun().screen;
  RunResult run = board.run(RunMode::kPlain, {"--check"});
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.screen.rfind("board \"Harbour Lights BBS\": highest conference 250, 62 named "
                             "conferences\ndisplay file 1: C:\\WC30\\DISP\\CONFLIST.BBS (" +
                                 (board.driveC() / "WC30" / "DISP" / "CONFLIST.BBS").string() +
                                 "): colour, a clear-screen code first, top header AREALIST.TOP\n",
                             0),
            0u)
      << run.screen;
  EXPECT_EQ(run.screen.find("     0  Main Board\n"), std::string::npos);
  EXPECT_EQ(board.changes(), "");

  RunResult verbose = board.run(RunMode::kPlain, {"--verbose", "--check"});
  EXPECT_EQ(verbose.status, 0);
  EXPECT_NE(verbose.screen.find("group 1 \"Local Conferences\": header AREALIST.L, in number "
                                "order, 10 conferences\n     0  Main Board\n     1  Sysop Chat\n"),
            std::string::npos)
      << verbose.screen;
  EXPECT_EQ(board.changes(), "");
}

const fs::path kExpectedSample = fs::path(AREALIST_SOURCE_DIR) / "tests" / "expected" / "sample";

// The four display files of the sample board as they are expected.
std::map<std::string, std::string> expectedSampleFiles() {
  std::map<std::string, std::string> files;
  for (const char* name : {"CONFLIST.BBS", "CONFLIST.RIP", "CONFLIST.TXT", "ECHOLIST.BBS"}) {
    files[name] = fileBytes(kExpectedSample / name);
  }
  return files;
}

std::map<std::string, std::string> displayFilesOf(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = fileBytes(entry.path());
  }
  return files;
}

// Drive C with the sample board in C:\WC30, its display folder empty.
class SampleBoard {
 public:
  SampleBoard() : driveC_("arealist-nightly") {
    copyFolder(kSampleBoard, driveC_.path());
    fs::create_directories(display());
  }
  const fs::path& driveC() const { return driveC_.path(); }
  fs::path board() const { return driveC() / "WC30"; }
  fs::path display() const { return board() / "DISP"; }
  // Runs the program in `workingDirectory` (the board's folder unless given).
  RunResult run(RunMode mode, const std::vector<std::string>& arguments,
                const fs::path& workingDirectory = {}) const {
    return runProgram(programPath(), driveC(),
                      workingDirectory.empty() ? board() : workingDirectory, mode, {}, arguments);
  }

 private:
  testing::fixture::ScratchDirectory driveC_;
};

// --quiet: a run that succeeds with its output to a file writes nothing, and writes
// its display files as any run does; one that fails writes the plain screen and the
// reason as a run without --quiet does, byte for byte.
TEST(QuietEndToEnd, ARunWithoutATerminalSaysNothingUnlessItFails) {
  SampleBoard sound;
  RunResult quiet = sound.run(RunMode::kPlain, {"--quiet"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.screen, "");
  EXPECT_EQ(quiet.errors, "");
  EXPECT_EQ(displayFilesOf(sound.display()), expectedSampleFiles());

  SampleBoard failing;
  fs::remove(failing.display());
  RunResult said = failing.run(RunMode::kPlain, {});
  RunResult quietFailure = failing.run(RunMode::kPlain, {"-q"});
  EXPECT_EQ(quietFailure.status, 1);
  ASSERT_NE(said.screen.find("ERROR writing C:\\WC30\\DISP\\CONFLIST.BBS"), std::string::npos)
      << said.screen;
  EXPECT_EQ(quietFailure.screen, said.screen);
  EXPECT_EQ(quietFailure.errors, said.errors);
  EXPECT_EQ(quietFailure.errors, "arealist: cannot write C:\\WC30\\DISP\\CONFLIST.BBS (" +
                                     (failing.display() / "CONFLIST.BBS").string() +
                                     "): no such folder\n");
}

// On a terminal (here a small one, whose screen is kept and written at the end) the
// screen is shown as always, whether the run succeeds or fails.
TEST(QuietEndToEnd, ARunOnATerminalShowsItsScreenAsAlways) {
  SampleBoard sound;
  RunResult quiet = sound.run(RunMode::kSmallTerminalWithKey, {"-q"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.screen, sound.run(RunMode::kSmallTerminalWithKey, {}).screen);
  EXPECT_NE(quiet.screen.find("Output files are complete"), std::string::npos) << quiet.screen;

  SampleBoard failing;
  fs::remove(failing.display());
  RunResult quietFailure = failing.run(RunMode::kSmallTerminalWithKey, {"-q"});
  EXPECT_EQ(quietFailure.status, 1);
  EXPECT_NE(quietFailure.screen.find("ERROR writing C:\\WC30\\DISP\\CONFLIST.BBS"),
            std::string::npos)
      << quietFailure.screen;
}

// --check --quiet: the findings alone, nothing on a sound board; the exit statuses
// of the check.
TEST(QuietEndToEnd, TheCheckGivesItsFindingsOnly) {
  SampleBoard sound;
  RunResult clean = sound.run(RunMode::kPlain, {"--check", "--quiet"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.screen, "");
  EXPECT_EQ(clean.errors, "");

  SampleBoard warned;
  std::string configuration = fileBytes(warned.board() / "AREALIST.CFG");
  configuration += "GROUP=Empty /INCLUDE=999\r\n";
  testing::fixture::writeFixtureFile(warned.board(), "AREALIST.CFG", configuration);
  RunResult warning = warned.run(RunMode::kPlain, {"-q", "--check"});
  EXPECT_EQ(warning.status, 3);
  EXPECT_EQ(warning.screen,
            "AREALIST.CFG:16: warning: group 7 \"Empty\" includes 999, above the board's highest "
            "conference (250): not listed\n"
            "AREALIST.CFG:16: warning: group 7 \"Empty\" will list no conference\n");
  EXPECT_EQ(warning.errors, "");
  EXPECT_TRUE(fs::is_empty(warned.display()));
}

// -C DIR: the run and the check behave as if started in DIR, from anywhere; a DIR
// that cannot be entered is refused in one line, with nothing read or written.
TEST(DirectoryEndToEnd, TheRunAndTheCheckBehaveAsIfStartedThere) {
  SampleBoard inside;
  const RunResult there = inside.run(RunMode::kPlain, {});
  const RunResult checkedThere = inside.run(RunMode::kPlain, {"--check"});
  const auto forms = {std::vector<std::string>{"-C", inside.board().string()},
                      std::vector<std::string>{"--directory=" + inside.board().string()},
                      std::vector<std::string>{"-C", inside.driveC().string(), "-C", "WC30"}};
  for (const std::vector<std::string>& form : forms) {
    SCOPED_TRACE(form.back());
    SampleBoard board;
    RunResult run = board.run(RunMode::kPlain, form, "/");
    EXPECT_EQ(run.status, 0) << run.screen << run.errors;
    EXPECT_EQ(run.screen, there.screen);
    EXPECT_EQ(displayFilesOf(board.display()), expectedSampleFiles());
    std::vector<std::string> check = form;
    check.push_back("--check");
    RunResult checked = board.run(RunMode::kPlain, check, board.driveC());
    EXPECT_EQ(checked.status, 0) << checked.screen;
    // The same findings and plan, on this board's own paths.
    std::string expected = checkedThere.screen;
    for (std::size_t at = 0;
         (at = expected.find(inside.driveC().string(), at)) != std::string::npos;) {
      expected.replace(at, inside.driveC().string().size(), board.driveC().string());
    }
    EXPECT_EQ(checked.screen, expected);
  }
}

TEST(DirectoryEndToEnd, ADirectoryThatCannotBeEnteredIsRefused) {
  WrittenBoard board;
  ASSERT_EQ(board.firstRun().status, 0) << board.firstRun().screen;
  const std::string missing = (board.driveC() / "WC31").string();
  const std::string file = (board.driveC() / "WC30" / "AREALIST.CFG").string();
  struct Case {
    std::vector<std::string> arguments;
    std::string refusal;
  } cases[] = {
      {{"-C", missing}, "arealist: cannot enter '" + missing + "' (-C): no such folder\n"},
      {{"--check", "-C", missing},
       "arealist: cannot enter '" + missing + "' (-C): no such folder\n"},
      {{"--directory=" + file, "-q"},
       "arealist: cannot enter '" + file + "' (-C): no such folder\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    RunResult run = board.run(RunMode::kPlain, c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.screen, "");
    EXPECT_EQ(run.errors, c.refusal);
    EXPECT_EQ(board.changes(), "");
  }
}

// The check reads on past a format error: each is reported with its line, the one at
// which a run stops is marked, and the board's other checks are made.
TEST(CheckEndToEnd, EveryFormatErrorIsReportedInOneCheck) {
  SampleBoard board;
  testing::fixture::writeFixtureFile(board.board(), "AREALIST.CFG",
                                     "OUTFILE=C:\\WC30\\DISP\\CONFLIST.BBS /COLOR\r\n"
                                     "OUTFILE=CONFLIST.TXT\r\n"
                                     "GROUP=Local /HEADER=L /INCLUDE=0-9\r\n"
                                     "GROUP=Programming /INCLUDE=20-31-40\r\n"
                                     "GROUP=Echoes /SORT\r\n"
                                     "GROUP=Files /INCLUDE=200-214 /COLOUR\r\n");
  RunResult check = board.run(RunMode::kPlain, {"--check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.screen,
            "AREALIST.CFG:2: error: format error, the path after OUTFILE= does not begin with a "
            "drive and \":\\\"; the run shows \"BAD LINE: OUTFILE=CONFLIST.TXT\" for the line "
            "\"OUTFILE=CONFLIST.TXT\"; a run stops here\n"
            "AREALIST.CFG:4: error: format error, two \"-\" in one item of the include list; the "
            "run shows \"BAD LINE: GROUP=Programming \" for the line \"GROUP=Programming "
            "/INCLUDE=20-31-40\"\n"
            "AREALIST.CFG:5: error: format error, a GROUP= line without /INCLUDE=; the run shows "
            "\"BAD LINE: GROUP=Echoes \" for the line \"GROUP=Echoes /SORT\"\n"
            "AREALIST.CFG:6: warning: \"/COLOUR\" is not an option of the run (/SORT, /HEADER=, "
            "/INCLUDE=); the group's title is \"Files\"\n");
  // The run stops at the first of them.
  RunResult run = board.run(RunMode::kPlain, {});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors,
            "arealist: AREALIST.CFG:2: format error, the path after OUTFILE= does not begin with "
            "a drive and \":\\\": OUTFILE=CONFLIST.TXT\n");
  EXPECT_TRUE(fs::is_empty(board.display()));
}

// The paths a traced run opened (strace's log of open, openat and creat).
std::vector<std::string> openedPaths(const std::string& log) {
  std::vector<std::string> paths;
  std::size_t at = 0;
  while ((at = log.find("open", at)) != std::string::npos) {
    const std::size_t start = log.find('"', at);
    const std::size_t end = start == std::string::npos ? start : log.find('"', start + 1);
    const std::size_t lineEnd = log.find('\n', at);
    if (end == std::string::npos || (lineEnd != std::string::npos && start > lineEnd)) {
      at += 4;
      continue;
    }
    paths.push_back(log.substr(start + 1, end - start - 1));
    at = end;
  }
  return paths;
}

// What the system opens for any program: the loader's cache and the shared libraries,
// and what a sanitizer's run-time reads of the process.
bool openedForAnyProgram(const std::string& path) {
  return path == "/etc/ld.so.cache" || path.rfind("/proc/", 0) == 0 ||
         path.rfind("/sys/", 0) == 0 || path.find(".so") != std::string::npos;
}

TEST(CommandLineEndToEnd, AnOptionOrARefusedArgumentOpensNoFile) {
  if (!fs::exists("/usr/bin/strace")) {
    GTEST_SKIP() << "strace is not installed";
  }
  struct Case {
    const char* argument;
    int status;
  } cases[] = {{"--help", 0}, {"-h", 0},  {"/?", 0}, {"--version", 0}, {"--hlep", 2},
               {"-x", 2},     {"foo", 2}, {"", 2},   {"--verbose", 2}};
  for (const auto& [argument, status] : cases) {
    SCOPED_TRACE(std::string("argument [") + argument + "]");
    WrittenBoard board;
    ASSERT_EQ(board.firstRun().status, 0) << board.firstRun().screen;
    testing::fixture::ScratchDirectory trace("arealist-trace");
    const std::string log = (trace.path() / "opened").string();
    RunResult run = board.runTraced(
        {"/usr/bin/strace", "-f", "-qq", "-e", "trace=open,openat,creat", "-o", log}, {argument});
    EXPECT_EQ(run.status, status);
    const std::string opened = fileBytes(log);
    ASSERT_NE(opened.find("ld.so.cache"), std::string::npos) << "no trace: " << opened;
    for (const std::string& path : openedPaths(opened)) {
      EXPECT_TRUE(openedForAnyProgram(path)) << "opened " << path;
    }
    EXPECT_EQ(board.changes(), "");
  }
}

}  // namespace
}  // namespace arealist::e2e
