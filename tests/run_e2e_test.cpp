// Whole runs of the built program on boards made here: the display files compared
// byte for byte with the expected ones, the screen (plain rendering) line by line,
// and the exit status. The sample board of examples/ has its expected files in
// tests/expected/sample; setting AREALIST_UPDATE_EXPECTED=1 writes them anew from a
// run (look at them before committing).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "testing/display_sample.h"

namespace arealist::e2e {
namespace {

// Lines joined by CR LF, the last one ended too.
std::string dosLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line + "\r\n";
  }
  return out;
}

std::string namesOf(const std::map<std::string, std::string>& files) {
  std::string names;
  for (const auto& [name, bytes] : files) {
    names += name + " ";
  }
  return names;
}

// --- The sample board -------------------------------------------------------------

const fs::path kSampleBoard = fs::path(AREALIST_SOURCE_DIR) / "examples" / "board";
const fs::path kSampleExpected = fs::path(AREALIST_SOURCE_DIR) / "tests" / "expected" / "sample";

// A copy of the sample board, run by `program` with `arguments`; `change` may change
// the copy first. The display files and the screen must be the expected ones.
void checkSampleBoardRun(const fs::path& program, const std::vector<std::string>& arguments,
                         const std::function<void(const fs::path& board)>& change = nullptr) {
  testing::fixture::ScratchDirectory driveC("arealist-sample");
  copyFolder(kSampleBoard, driveC.path());
  fs::create_directories(driveC.path() / "WC30" / "DISP");
  if (change) {
    change(driveC.path() / "WC30");
  }

  RunResult run =
      runProgram(program, driveC.path(), driveC.path() / "WC30", RunMode::kPlain, {}, arguments);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");

  std::map<std::string, std::string> written;
  for (const fs::directory_entry& entry : fs::directory_iterator(driveC.path() / "WC30" / "DISP")) {
    written[entry.path().filename().string()] = fileBytes(entry.path());
  }
  if (std::getenv("AREALIST_UPDATE_EXPECTED") != nullptr) {
    fs::remove_all(kSampleExpected);
    fs::create_directories(kSampleExpected);
    for (const auto& [name, bytes] : written) {
      testing::fixture::writeFixtureFile(kSampleExpected, name, bytes);
    }
    testing::fixture::writeFixtureFile(kSampleExpected, "screen.txt", run.screen);
  }

  std::map<std::string, std::string> expected;
  for (const fs::directory_entry& entry : fs::directory_iterator(kSampleExpected)) {
    if (entry.path().filename() != "screen.txt") {
      expected[entry.path().filename().string()] = fileBytes(entry.path());
    }
  }
  ASSERT_EQ(namesOf(written), namesOf(expected)) << "the display files written";
  for (const auto& [name, bytes] : expected) {
    EXPECT_TRUE(sameDisplayFile(name, bytes, written[name]));
  }
  EXPECT_TRUE(
      sameLines("screen", fileBytes(kSampleExpected / "screen.txt"), run.screen, "\n", false));
}

TEST(SampleBoardRun, WritesTheExpectedDisplayFilesAndScreen) {
  checkSampleBoardRun(programPath(), {});
}

// Nothing large stands on the stack: the run needs no more than 64 KiB of it.
TEST(SampleBoardRun, RunsOnAStackOf64KiB) {
  checkSampleBoardRun("/bin/sh", {"-c", "ulimit -s 64 && exec \"$0\"", programPath().string()});
}

// AREALIST.CFG saved by an editor that begins UTF-8 files with a byte-order mark,
// its first line an OUTFILE= line (the comments before it left out, which the run
// passes over anyway): the mark is passed over, and the line read as any other.
TEST(SampleBoardRun, AByteOrderMarkBeforeTheConfigurationChangesNothing) {
  checkSampleBoardRun(programPath(), {}, [](const fs::path& board) {
    const std::string configuration = fileBytes(board / "AREALIST.CFG");
    const std::size_t first = configuration.find("\nOUTFILE=");
    ASSERT_NE(first, std::string::npos);
    testing::fixture::writeFixtureFile(board, "AREALIST.CFG",
                                       "\xEF\xBB\xBF" + configuration.substr(first + 1));
  });
}

// --- The worked example of the display files --------------------------------------

// Board "Sample Board"; "Local Areas" unsorted with conferences 0 to 2, "Echo Areas"
// sorted with 5 and 7; no header files.
class WorkedExampleRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    board_ = new BoardFolder;
    testing::fixture::ConferenceDescFile descriptions;
    descriptions.records = {
        {"Main Board"}, {"Sysop Chat"}, {"Programming"}, {}, {}, {"Zoology"}, {}, {"Astronomy"}};
    testing::fixture::writeBoardFiles(
        board_->board(), testing::fixture::BoardConfigFile("Sample Board", 7), descriptions);
    board_->write("AREALIST.CFG",
                  "OUTFILE=C:\\BBS\\DISP\\COLOUR.BBS /COLOR\r\n"
                  "OUTFILE=C:\\BBS\\DISP\\PLAIN.TXT\r\n"
                  "OUTFILE=C:\\BBS\\DISP\\COLOUR.RIP /COLOR\r\n"
                  "OUTFILE=C:\\BBS\\DISP\\CLEAR.BBS /COLOR /CLS\r\n"
                  "OUTFILE=C:\\BBS\\DISP\\CLEAR.TXT /CLS\r\n"
                  "GROUP=Local Areas /INCLUDE=0-2\r\n"
                  "GROUP=Echo Areas /SORT /INCLUDE=5,7\r\n");
    run_ = new RunResult(board_->run());
  }
  static void TearDownTestSuite() {
    delete run_;
    delete board_;
  }

  // The worked example's display file of `layout`, as tests/expected/worked-example
  // holds it.
  static std::string expected(const testing::sample::Layout& layout) {
    return testing::sample::displayBytes(layout);
  }

  static BoardFolder* board_;
  static RunResult* run_;
};

BoardFolder* WorkedExampleRun::board_ = nullptr;
RunResult* WorkedExampleRun::run_ = nullptr;

TEST_F(WorkedExampleRun, ColourFile) {
  EXPECT_TRUE(sameDisplayFile("COLOUR.BBS", expected({true, false, false}),
                              fileBytes(board_->display() / "COLOUR.BBS")));
}

TEST_F(WorkedExampleRun, PlainFileOfSeventeenLines) {
  const std::string bytes = expected({false, false, false});
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(bytes.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0].size(), 49u);
  EXPECT_EQ(lines[8].size(), 78u);
  EXPECT_EQ(lines[9].size(), 37u);
  EXPECT_EQ(dosLines(lines), bytes);
  EXPECT_TRUE(sameDisplayFile("PLAIN.TXT", bytes, fileBytes(board_->display() / "PLAIN.TXT")));
}

TEST_F(WorkedExampleRun, RipFileInColour) {
  EXPECT_TRUE(sameDisplayFile("COLOUR.RIP", expected({true, true, false}),
                              fileBytes(board_->display() / "COLOUR.RIP")));
}

TEST_F(WorkedExampleRun, ClearScreenCodeBeginsTheFirstLine) {
  EXPECT_TRUE(sameDisplayFile("CLEAR.BBS", expected({true, false, true}),
                              fileBytes(board_->display() / "CLEAR.BBS")));
  EXPECT_TRUE(sameDisplayFile("CLEAR.TXT", expected({false, false, true}),
                              fileBytes(board_->display() / "CLEAR.TXT")));
}

TEST_F(WorkedExampleRun, ScreenAndExitStatus) {
  EXPECT_EQ(run_->status, 0);
  EXPECT_EQ(run_->errors, "");
  ExpectedScreen screen;
  screen.reading("Sample Board", 3)
      .writing({"C:\\BBS\\DISP\\COLOUR.BBS", "C:\\BBS\\DISP\\PLAIN.TXT",
                "C:\\BBS\\DISP\\COLOUR.RIP", "C:\\BBS\\DISP\\CLEAR.BBS",
                "C:\\BBS\\DISP\\CLEAR.TXT"})
      .centred(18, "Output files are complete");
  EXPECT_TRUE(sameScreen(screen, run_->screen));
  EXPECT_EQ(namesOf(board_->displayFiles()),
            "CLEAR.BBS CLEAR.TXT COLOUR.BBS COLOUR.RIP PLAIN.TXT ");
}

// --- Failures ---------------------------------------------------------------------

const char* const kOldList = "the list of yesterday\r\n";

// A board of 21 numbered conferences with two display files, the plain one there from
// an earlier run.
class FailingRun {
 public:
  explicit FailingRun(const std::string& configuration = kConfiguration) {
    testing::fixture::writeBoardFiles(folder.board(),
                                      testing::fixture::BoardConfigFile("Test Board", 20),
                                      testing::fixture::ConferenceDescFile::numbered(21));
    folder.write("AREALIST.CFG", configuration);
    testing::fixture::writeFixtureFile(folder.display(), "LIST.TXT", kOldList);
  }
  // The display folder as the run left it: only the old file, unchanged.
  ::testing::AssertionResult displayFolderUntouched() const {
    std::map<std::string, std::string> files = folder.displayFiles();
    if (namesOf(files) != "LIST.TXT " || files["LIST.TXT"] != kOldList) {
      return ::testing::AssertionFailure() << "the display folder holds " << namesOf(files);
    }
    return ::testing::AssertionSuccess();
  }

  static constexpr const char* kConfiguration =
      "OUTFILE=C:\\BBS\\DISP\\LIST.TXT\r\n"
      "OUTFILE=C:\\BBS\\DISP\\LIST.BBS /COLOR\r\n"
      "GROUP=All Conferences /INCLUDE=0-20\r\n";
  BoardFolder folder;
};

struct MissingFileCase {
  const char* file;
  const char* message;
};

void PrintTo(const MissingFileCase& missing, std::ostream* out) {
  *out << missing.file;
}

class MissingInputFileRun : public ::testing::TestWithParam<MissingFileCase> {};

TEST_P(MissingInputFileRun, ShowsTheNotFoundReport) {
  FailingRun board;
  fs::remove(board.folder.board() / GetParam().file);
  RunResult run = board.folder.run();
  EXPECT_EQ(run.status, 1);
  // The files are looked for before the first phase row is shown.
  ExpectedScreen screen;
  screen.at(12, 3, std::string("ERROR! ") + GetParam().message).at(14, 3, "BAD LINE: ");
  EXPECT_TRUE(sameScreen(screen, run.screen));
  // Where it was looked for, on standard error once the screen is written.
  EXPECT_EQ(run.errors,
            std::string("arealist: ") + GetParam().file + " not found in the working directory (" +
                board.folder.board().string() +
                "); PATH (/usr/bin:/bin) is not a DOS list and is not searched; AREALIST_PATH "
                "gives the DOS search list, such as C:\\WC30;C:\\UTIL\n");
  EXPECT_TRUE(board.displayFolderUntouched());
}

INSTANTIATE_TEST_SUITE_P(
    EachInputFile, MissingInputFileRun,
    ::testing::Values(
        MissingFileCase{"AREALIST.CFG", "AREALIST.CFG not found.  Is it in the DOS PATH?"},
        MissingFileCase{"MAKEWILD.DAT", "MAKEWILD.DAT not found.  Is it in the DOS PATH?"},
        MissingFileCase{"CONFDESC.DAT", "CONFDESC.DAT not found.  Is it in the DOS PATH?"}),
    [](const ::testing::TestParamInfo<MissingFileCase>& info) {
      return std::string(info.param.file).substr(0, 8);
    });

struct FormatErrorCase {
  const char* name;
  std::string configuration;
  std::string badLine;
  // On standard error, after "arealist: AREALIST.CFG:": the line's number, what is
  // wrong and the whole line.
  std::string reason;
};

std::string elevenOutputLines() {
  std::string lines;
  for (int n = 1; n <= 11; ++n) {
    lines += "OUTFILE=C:\\BBS\\DISP\\LIST" + std::to_string(n) + ".TXT\r\n";
  }
  return lines + "GROUP=All /INCLUDE=0-20\r\n";
}

void PrintTo(const FormatErrorCase& error, std::ostream* out) {
  *out << error.name;
}

class FormatErrorRun : public ::testing::TestWithParam<FormatErrorCase> {};

TEST_P(FormatErrorRun, ShowsTheReportWithTheBadLine) {
  FailingRun board(GetParam().configuration);
  RunResult run = board.folder.run();
  EXPECT_EQ(run.status, 1);
  ExpectedScreen screen;
  screen.reading("Test Board", 2)
      .at(12, 3, "ERROR! AREALIST.CFG contains a format error - check documentation")
      .at(14, 3, "BAD LINE: " + GetParam().badLine);
  EXPECT_TRUE(sameScreen(screen, run.screen));
  EXPECT_EQ(run.errors, "arealist: AREALIST.CFG:" + GetParam().reason + "\n");
  EXPECT_TRUE(board.displayFolderUntouched());
}

INSTANTIATE_TEST_SUITE_P(
    EachCause, FormatErrorRun,
    ::testing::Values(
        FormatErrorCase{"EleventhOutputLine", elevenOutputLines(),
                        "OUTFILE=C:\\BBS\\DISP\\LIST11.TXT",
                        "11: format error, an eleventh OUTFILE= line (10 display files at most): "
                        "OUTFILE=C:\\BBS\\DISP\\LIST11.TXT"},
        FormatErrorCase{"PathWithoutDrive",
                        "outfile=d:list.bbs /color\r\nGROUP=All /INCLUDE=0-20\r\n",
                        "outfile=d:list.bbs /color",
                        "1: format error, the path after OUTFILE= does not begin with a drive "
                        "and \":\\\": outfile=d:list.bbs /color"},
        FormatErrorCase{"GroupWithoutIncludeList",
                        "OUTFILE=C:\\BBS\\DISP\\LIST.TXT\r\nGROUP=Echo Areas /SORT /HEADER=E\r\n",
                        "GROUP=Echo Areas  ",
                        "2: format error, a GROUP= line without /INCLUDE=: "
                        "GROUP=Echo Areas /SORT /HEADER=E"},
        FormatErrorCase{"TwoHyphensInOneItem",
                        "OUTFILE=C:\\BBS\\DISP\\LIST.TXT\r\nGROUP=Programming /SORT "
                        "/INCLUDE=1-5-9\r\n",
                        "GROUP=Programming  ",
                        "2: format error, two \"-\" in one item of the include list: "
                        "GROUP=Programming /SORT /INCLUDE=1-5-9"},
        FormatErrorCase{"FourDigitsBeforeAComma",
                        "OUTFILE=C:\\BBS\\DISP\\LIST.TXT\r\nGROUP=Big /INCLUDE=1000,5\r\n",
                        "GROUP=Big ",
                        "2: format error, a number of more than 3 characters before \",\" in the "
                        "include list: GROUP=Big /INCLUDE=1000,5"},
        FormatErrorCase{"NoGroupLine", "OUTFILE=C:\\BBS\\DISP\\LIST.TXT\r\n; no groups yet\r\n",
                        "; no groups yet",
                        "2: format error, no GROUP= line in the file: ; no groups yet"}),
    [](const ::testing::TestParamInfo<FormatErrorCase>& info) { return info.param.name; });

// A Wildcat file that is a directory cannot be opened (DOS error 5, access denied):
// the service error with ECode 261, shown when the file's phase is reached.
struct ECodeCase {
  const char* file;
  const char* boardName;  // on row 6 once MAKEWILD.DAT has been read
  int phases;
};

void PrintTo(const ECodeCase& failing, std::ostream* out) {
  *out << failing.file;
}

class FailingECodeRun : public ::testing::TestWithParam<ECodeCase> {};

TEST_P(FailingECodeRun, ShowsTheECodeMessage) {
  FailingRun board;
  fs::remove(board.folder.board() / GetParam().file);
  fs::create_directory(board.folder.board() / GetParam().file);
  RunResult run = board.folder.run();
  EXPECT_EQ(run.status, 1);
  ExpectedScreen screen;
  screen.reading(GetParam().boardName, GetParam().phases)
      .centred(22, "ECode error: 261, Element: 2000");
  EXPECT_TRUE(sameScreen(screen, run.screen));
  EXPECT_EQ(run.errors, std::string("arealist: cannot open ") + GetParam().file + " (" +
                            (board.folder.board() / GetParam().file).string() +
                            "): is a folder (ECode 261)\n");
  EXPECT_TRUE(board.displayFolderUntouched());
}

INSTANTIATE_TEST_SUITE_P(EachWildcatFile, FailingECodeRun,
                         ::testing::Values(ECodeCase{"MAKEWILD.DAT", "", 1},
                                           ECodeCase{"CONFDESC.DAT", "Test Board", 3}),
                         [](const ::testing::TestParamInfo<ECodeCase>& info) {
                           return std::string(info.param.file).substr(0, 8);
                         });

// The program started in C:\ with the board's files on the DOS search list:
// AREALIST_PATH, or a PATH that is a DOS list (run by plain runs only: the PATH of
// such a run names DOS directories, so the run's commands are given by their full
// names). A PATH that holds neither ";" nor "\\" is the shell's, and is not searched.
struct PathCase {
  const char* name;
  std::vector<std::string> environment;
  bool found;
};

void PrintTo(const PathCase& path, std::ostream* out) {
  for (const std::string& entry : path.environment) {
    *out << entry << ' ';
  }
}

class PathRun : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathRun, InputFilesAreLookedForAlongTheSearchList) {
  FailingRun board;
  RunResult run = runProgram(programPath(), board.folder.driveC(), board.folder.driveC(),
                             RunMode::kPlain, GetParam().environment);
  ExpectedScreen screen;
  if (!GetParam().found) {
    EXPECT_EQ(run.status, 1);
    screen.at(12, 3, "ERROR! AREALIST.CFG not found.  Is it in the DOS PATH?")
        .at(14, 3, "BAD LINE: ");
    EXPECT_TRUE(sameScreen(screen, run.screen));
    EXPECT_TRUE(board.displayFolderUntouched());
    return;
  }
  EXPECT_EQ(run.status, 0);
  screen.reading("Test Board", 3)
      .writing({"C:\\BBS\\DISP\\LIST.TXT", "C:\\BBS\\DISP\\LIST.BBS"})
      .centred(15, "Output files are complete");
  EXPECT_TRUE(sameScreen(screen, run.screen));
  // The same files as a run in the board's own folder (there is no header file).
  std::map<std::string, std::string> fromPath = board.folder.displayFiles();
  ASSERT_EQ(board.folder.run().status, 0);
  EXPECT_EQ(fromPath, board.folder.displayFiles());
}

INSTANTIATE_TEST_SUITE_P(
    EachPath, PathRun,
    ::testing::Values(
        PathCase{"LowerCase", {"PATH=c:\\bbs"}, true},
        PathCase{"SecondEntryWithTrailingBackslash", {"PATH=C:\\NOWHERE;C:\\BBS\\"}, true},
        PathCase{"WithoutDrive", {"PATH=\\BBS"}, true},
        PathCase{"AfterAnEmptyEntry", {"PATH=C:\\NOWHERE;;C:\\BBS"}, false},
        PathCase{"AreaListPath", {"AREALIST_PATH=C:\\NOWHERE;C:\\BBS"}, true},
        PathCase{
            "AreaListPathBeforeTheShellsPath", {"AREALIST_PATH=BBS", "PATH=/usr/bin:/bin"}, true},
        PathCase{
            "AreaListPathInThePlaceOfPath", {"AREALIST_PATH=C:\\NOWHERE", "PATH=C:\\BBS"}, false},
        PathCase{"ShellPathNotSearched", {"PATH=BBS"}, false}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return info.param.name; });

// A disk that fills while the second display file is written; the file system is a
// small tmpfs, so the test needs root. The run-time report (ErrorNumber 61) pauses for
// 5 seconds or a key; the key is typed before the start.
TEST(FullDiskRun, ShowsTheWriteFailureAndKeepsTheOldFile) {
  FailingRun board(
      "OUTFILE=C:\\BBS\\DISP\\LIST.TXT\r\n"
      "OUTFILE=D:\\LIST.BBS /COLOR\r\n"
      "GROUP=All Conferences /INCLUDE=0-20\r\n");
  if (!runningAsRoot()) {
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  }
  fs::path disk = board.folder.driveC() / "D";
  fs::create_directory(disk);
  if (std::system(("mount -t tmpfs -o size=16k tmpfs '" + disk.string() + "'").c_str()) != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs";
  }
  testing::fixture::writeFixtureFile(disk, "LIST.BBS", kOldList);
  // A top header larger than the whole disk.
  std::string header;
  while (header.size() < 64 * 1024) {
    header += "@0F@The conferences of the board, a header larger than the disk@07@\r\n";
  }
  board.folder.write("AREALIST.TOP", header);
  RunResult run = runProgram(programPath(), board.folder.driveC(), board.folder.board(),
                             RunMode::kSmallTerminalWithKey, {"AREALIST_DRIVE_D=" + disk.string()});
  std::string oldList = fileBytes(disk / "LIST.BBS");
  std::string diskNames;
  for (const fs::directory_entry& entry : fs::directory_iterator(disk)) {
    diskNames += entry.path().filename().string() + " ";
  }
  EXPECT_EQ(std::system(("umount '" + disk.string() + "'").c_str()), 0);

  EXPECT_EQ(run.status, 1);
  ExpectedScreen screen;
  screen.reading("Test Board", 3)
      .writing({"C:\\BBS\\DISP\\LIST.TXT", "D:\\LIST.BBS"})
      .centred(20, "ERROR writing D:\\LIST.BBS")
      .centred(21, " ++ TRACEBACK: 61")
      .centred(22, ">>PLEASE WRITE DOWN THE ERROR INFORMATION<<")
      .centred(23, " Program will terminate in 5 seconds - or strike any key ");
  EXPECT_TRUE(sameScreen(screen, run.screen));
  EXPECT_EQ(run.errors, "arealist: cannot write D:\\LIST.BBS (" + (disk / "LIST.BBS").string() +
                            "): no space left on the disk\n");
  EXPECT_EQ(oldList, kOldList);
  EXPECT_EQ(diskNames, "LIST.BBS ") << "a temporary file was left behind";
}

// The screen of a run of a FailingRun board whose first display file failed with
// run-time error `number`, one of those with the 5-second pause.
ExpectedScreen firstDisplayFileFailed(int number) {
  ExpectedScreen screen;
  screen.reading("Test Board", 3)
      .writing({"C:\\BBS\\DISP\\LIST.TXT"})
      .centred(20, "ERROR writing C:\\BBS\\DISP\\LIST.TXT")
      .centred(21, " ++ TRACEBACK: " + std::to_string(number))
      .centred(22, ">>PLEASE WRITE DOWN THE ERROR INFORMATION<<")
      .centred(23, " Program will terminate in 5 seconds - or strike any key ");
  return screen;
}

// A display file that passes the process's file-size limit (a top header larger
// than the limit): the write fails with EFBIG, never the signal SIGXFSZ, and takes
// the road of a full disk: the report with 61, the old file whole, no temporary
// file; the line on standard error names the limit, not a full disk. The limit binds the run's
// processes only (the soft limit of this test is lowered for the run and put back).
TEST(FileSizeLimitRun, ShowsTheWriteFailureAndKeepsTheOldFile) {
  FailingRun board;
  board.folder.write("AREALIST.TOP", std::string(64 * 1024, 'x') + "\r\n");
  constexpr rlim_t kLimit = 4096;
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit during = before;
  during.rlim_cur = kLimit;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &during), 0);
  RunResult run = board.folder.run(RunMode::kSmallTerminalWithKey);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);

  EXPECT_EQ(run.status, 1) << "153 is death by SIGXFSZ";
  EXPECT_TRUE(sameScreen(firstDisplayFileFailed(61), run.screen));
  EXPECT_EQ(run.errors, "arealist: cannot write C:\\BBS\\DISP\\LIST.TXT (" +
                            (board.folder.display() / "LIST.TXT").string() +
                            "): file too large for the system's file-size limit\n");
  EXPECT_TRUE(board.displayFolderUntouched());
}

// --- Failures named as what they are -----------------------------------------------

// Whether strace can trace a program here (it is installed, and ptrace is allowed).
bool straceWorks() {
  return fs::exists("/usr/bin/strace") &&
         std::system("/usr/bin/strace -f -qq -o /dev/null /bin/true >/dev/null 2>&1") == 0;
}

// Runs the program on `board` in its board folder under strace, with the system calls
// `calls` failing with `error` each time they are made. (A sanitized program's leak
// check cannot work under a tracer, and is left out.)
RunResult runWithFailingSystemCall(const BoardFolder& board, RunMode mode, const std::string& calls,
                                   const std::string& error) {
  const std::vector<std::string> arguments = {"-f",
                                              "-qq",
                                              "-o",
                                              "/dev/null",
                                              "-e",
                                              "inject=" + calls + ":error=" + error,
                                              programPath().string()};
  return runProgram("/usr/bin/strace", board.driveC(), board.board(), mode,
                    {"ASAN_OPTIONS=detect_leaks=0"}, arguments);
}

// A working directory that cannot be found leaves unknown whether the input files
// are in it: the run-time report (76, a missing path) while AREALIST.CFG is located,
// with the reason on standard error, even where every input file would be found along
// PATH; never the run of a board without header files, and never "not found".
struct LostWorkingDirectory {
  const char* name;
  bool traced;  // getcwd failing with ENOENT under strace, else a removed folder
};

void PrintTo(const LostWorkingDirectory& lost, std::ostream* out) {
  *out << lost.name;
}

class LostWorkingDirectoryRun : public ::testing::TestWithParam<LostWorkingDirectory> {};

TEST_P(LostWorkingDirectoryRun, IsAFailureReportedAsSuch) {
  FailingRun board;
  board.folder.write("AREALIST.TOP", "The top header\r\n");
  RunResult run;
  if (GetParam().traced) {
    if (!straceWorks()) {
      GTEST_SKIP() << "strace is not installed, or cannot trace here";
    }
    run = runWithFailingSystemCall(board.folder, RunMode::kPlain, "getcwd", "ENOENT");
  } else {
    // The run starts in a folder that is removed just before; the input files are on
    // its PATH.
    const fs::path gone = board.folder.driveC() / "GONE";
    fs::create_directory(gone);
    run = runProgram("/bin/sh", board.folder.driveC(), gone, RunMode::kPlain, {"PATH=C:\\BBS"},
                     {"-c", "/bin/rmdir ../GONE && exec \"$0\"", programPath().string()});
  }
  EXPECT_EQ(run.status, 1);
  ExpectedScreen screen;
  screen.centred(20, "ERROR locating AREALIST.CFG");
  EXPECT_TRUE(sameScreen(screen, run.screen));
  EXPECT_EQ(run.errors,
            "arealist: cannot look for AREALIST.CFG: the working directory cannot be found: it "
            "was removed or is out of reach\n");
  EXPECT_TRUE(board.displayFolderUntouched());
}

INSTANTIATE_TEST_SUITE_P(EachWay, LostWorkingDirectoryRun,
                         ::testing::Values(LostWorkingDirectory{"Removed", false},
                                           LostWorkingDirectory{"GetcwdFailsWithENOENT", true}),
                         [](const ::testing::TestParamInfo<LostWorkingDirectory>& info) {
                           return info.param.name;
                         });

// CONFDESC.DAT holds its records at 32-bit offsets: one of 2 GiB or more cannot be
// read, and the line on standard error says so (the ECode stays that of a general
// failure). One byte less is read as any other. The files are sparse.
TEST(LargeInputRun, AConferenceFileOf2GiBIsNamedAsTooLarge) {
  const struct {
    std::uintmax_t size;
    int status;
  } cases[] = {{(std::uintmax_t{1} << 31) - 1, 0}, {std::uintmax_t{1} << 31, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    FailingRun board;
    const fs::path descriptions = board.folder.board() / "CONFDESC.DAT";
    std::error_code error;
    fs::resize_file(descriptions, c.size, error);
    if (error) {
      GTEST_SKIP() << "this file system takes no file of 2 GiB: " << error.message();
    }
    RunResult run = board.folder.run();
    EXPECT_EQ(run.status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(run.errors, "");
      continue;
    }
    ExpectedScreen screen;
    screen.reading("Test Board", 3).centred(22, "ECode error: 287, Element: 2000");
    EXPECT_TRUE(sameScreen(screen, run.screen));
    EXPECT_EQ(run.errors, "arealist: cannot read CONFDESC.DAT (" + descriptions.string() +
                              "): 2 GiB or larger, more than a DOS file can hold (ECode 287)\n");
    EXPECT_TRUE(board.displayFolderUntouched());
  }
}

// A display file whose new file cannot be renamed over it because the two are on
// different file systems (EXDEV, injected): the report of an input/output error (57)
// as before, and the reason in its own words.
TEST(CrossDeviceRun, ARenameAcrossFileSystemsIsNamedAsSuch) {
  if (!straceWorks()) {
    GTEST_SKIP() << "strace is not installed, or cannot trace here";
  }
  FailingRun board;
  RunResult run = runWithFailingSystemCall(board.folder, RunMode::kSmallTerminalWithKey,
                                           "rename,renameat,renameat2", "EXDEV");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(sameScreen(firstDisplayFileFailed(57), run.screen));
  EXPECT_EQ(run.errors, "arealist: cannot write C:\\BBS\\DISP\\LIST.TXT (" +
                            (board.folder.display() / "LIST.TXT").string() +
                            "): the new file and the file it replaces are on different file "
                            "systems\n");
  EXPECT_TRUE(board.displayFolderUntouched());
}

// An empty PATH is said to be empty, not to be missing.
TEST(EmptyPathRun, AFileNotFoundNamesThePathAsEmpty) {
  FailingRun board;
  fs::remove(board.folder.board() / "AREALIST.CFG");
  RunResult run = runProgram(programPath(), board.folder.driveC(), board.folder.board(),
                             RunMode::kPlain, {"PATH="});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "arealist: AREALIST.CFG not found in the working directory (" +
                            board.folder.board().string() +
                            "), and PATH is empty; AREALIST_PATH gives the DOS search list, "
                            "such as C:\\WC30;C:\\UTIL\n");
}

// How a run's standard output cannot be written.
enum class DeadOutput {
  kPipeWithoutReader,  // as in `arealist | true` once true has ended
  kClosed,             // as in `arealist >&-`
};

const char* nameOf(DeadOutput output) {
  return output == DeadOutput::kPipeWithoutReader ? "PipeWithoutReader" : "Closed";
}

void PrintTo(DeadOutput output, std::ostream* out) {
  *out << nameOf(output);
}

// Runs the program in the board folder with `output` as its standard output and
// input from /dev/null; the exit status, 128 + n for death by signal n.
int runWithDeadOutput(const BoardFolder& folder, DeadOutput output) {
  ProgramLaunch launch(folder.driveC(), folder.board());
  int ends[2];
  if (pipe(ends) != 0) {
    return -1;
  }
  close(ends[0]);
  pid_t child = fork();
  if (child == 0) {
    int input = open("/dev/null", O_RDONLY);
    if (input < 0 || dup2(input, 0) < 0) {
      _exit(126);
    }
    if (output == DeadOutput::kPipeWithoutReader) {
      dup2(ends[1], 1);
    } else {
      close(1);
    }
    close(ends[1]);
    launch.exec();
  }
  close(ends[1]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) {
    return -1;
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

class DeadOutputRun : public ::testing::TestWithParam<DeadOutput> {};

// A screen that cannot be written changes nothing of the run: every display file is
// written as by a run whose screen can be seen, and the exit status is 0.
TEST_P(DeadOutputRun, WritesEveryDisplayFileAndEndsWithStatus0) {
  FailingRun board;
  ASSERT_EQ(board.folder.run().status, 0);
  const std::map<std::string, std::string> seen = board.folder.displayFiles();
  for (const fs::directory_entry& entry : fs::directory_iterator(board.folder.display())) {
    fs::remove(entry.path());
  }

  EXPECT_EQ(runWithDeadOutput(board.folder, GetParam()), 0) << "141 is death by SIGPIPE";
  EXPECT_EQ(namesOf(board.folder.displayFiles()), "LIST.BBS LIST.TXT ");
  EXPECT_EQ(board.folder.displayFiles(), seen);
}

INSTANTIATE_TEST_SUITE_P(EachDeadOutput, DeadOutputRun,
                         ::testing::Values(DeadOutput::kPipeWithoutReader, DeadOutput::kClosed),
                         [](const ::testing::TestParamInfo<DeadOutput>& info) {
                           return std::string(nameOf(info.param));
                         });

}  // namespace
}  // namespace arealist::e2e
