// The built program on a board that a hostile or careless environment has prepared,
// on the real file system: a symbolic link planted by another user, the new files of
// killed runs, FIFOs and devices where files belong, endless lines, a read-only
// display file, an OUTFILE that names an input file, a name DOS would refuse and a
// folder that cannot be searched. Each run ends in a clear report and exit status 1
// with nothing written anywhere, or in a sound result; never in a hang (a run is
// ended after a minute), a crash or memory without bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace arealist::e2e {
namespace {

const char* const kOldList = "the list of yesterday\r\n";
const char* const kListPath = "C:\\BBS\\DISP\\LIST.TXT";
const char* const kRefused = "DOS REFUSES ACCESS TO TARGET FILE - CHECK DIRECTORY";
const char* const kFifteenSeconds = "Program will terminate in 15 seconds - or strike any key";
const uid_t kNobody = 65534;

std::string configuration(const std::string& outfile = kListPath) {
  return "OUTFILE=" + outfile + "\r\nGROUP=All Conferences /INCLUDE=0-20\r\n";
}

// A board of 21 conferences and one plain display file, LIST.TXT, whose old
// version is there.
void writeBoard(const BoardFolder& folder, const std::string& outfile = kListPath) {
  testing::fixture::writeBoardFiles(folder.board(),
                                    testing::fixture::BoardConfigFile("Test Board", 20),
                                    testing::fixture::ConferenceDescFile::numbered(21));
  folder.write("AREALIST.CFG", configuration(outfile));
  testing::fixture::writeFixtureFile(folder.display(), "LIST.TXT", kOldList);
}

const fs::path kSetpriv = "/usr/bin/setpriv";

// The arguments of setpriv that run a program as the unprivileged user; nullopt
// where no second user can be had (the tests do not run as root, or there is no
// setpriv).
std::optional<std::vector<std::string>> asNobody() {
  if (!runningAsRoot() || !fs::exists(kSetpriv)) {
    return std::nullopt;
  }
  return std::vector<std::string>{"--reuid=" + std::to_string(kNobody),
                                  "--regid=" + std::to_string(kNobody), "--clear-groups"};
}

// The screen of the run-time report with 70 while `path` is written: context, the
// access-refused message and the 15-second notice.
ExpectedScreen refusedWriting(const std::string& path) {
  ExpectedScreen screen;
  screen.reading("Test Board", 3)
      .writing({path})
      .centred(20, "ERROR writing " + path)
      .centred(22, kRefused)
      .centred(23, kFifteenSeconds);
  return screen;
}

// A run that failed left the display folder as it was: the old list alone.
void expectDisplayFolderAsItWas(const BoardFolder& folder) {
  EXPECT_EQ(folder.displayFiles(), (std::map<std::string, std::string>{{"LIST.TXT", kOldList}}));
}

// --- Symbolic links ----------------------------------------------------------------

// Another user plants a link in the display folder, which everyone may write (a
// sticky folder): one to a file of root's that is not there yet, one to a file of
// root's that is. The run refuses both as it refuses access, and writes nothing
// anywhere.
TEST(PlantedLink, ALinkAnotherUserPlantedInASharedFolderIsRefused) {
  std::optional<std::vector<std::string>> nobody = asNobody();
  if (!nobody.has_value()) {
    GTEST_SKIP() << "no second user to plant the link: needs root and setpriv";
  }
  for (bool targetExists : {false, true}) {
    SCOPED_TRACE(targetExists ? "a link to an existing file" : "a link to a new file");
    BoardFolder folder;
    writeBoard(folder, "C:\\BBS\\DISP\\ECHOLIST.BBS");
    const fs::path secret = folder.driveC() / "only" / "evil.sh";
    fs::create_directories(secret.parent_path());
    fs::permissions(secret.parent_path(), fs::perms::owner_all);
    if (targetExists) {
      testing::fixture::writeFixtureFile(secret.parent_path(), "evil.sh", "root's own\n");
    }
    fs::permissions(folder.driveC(), fs::perms(0755));
    fs::permissions(folder.board(), fs::perms(0755));
    fs::permissions(folder.display(), fs::perms(01777));
    std::vector<std::string> plant = *nobody;
    plant.insert(plant.end(),
                 {"ln", "-s", secret.string(), (folder.display() / "ECHOLIST.BBS").string()});
    RunResult planting =
        runProgram(kSetpriv, folder.driveC(), folder.board(), RunMode::kPlain, {}, plant);
    ASSERT_EQ(planting.status, 0) << planting.errors;
    struct stat link {};
    ASSERT_EQ(lstat((folder.display() / "ECHOLIST.BBS").c_str(), &link), 0);
    ASSERT_EQ(link.st_uid, kNobody);

    RunResult run = folder.run(RunMode::kSmallTerminalWithKey);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(sameScreen(refusedWriting("C:\\BBS\\DISP\\ECHOLIST.BBS"), run.screen));
    EXPECT_TRUE(fs::is_symlink(folder.display() / "ECHOLIST.BBS"));
    std::vector<std::string> secrets = testing::fixture::entryNames(secret.parent_path());
    EXPECT_EQ(secrets,
              targetExists ? std::vector<std::string>{"evil.sh"} : std::vector<std::string>{});
    if (targetExists) {
      EXPECT_EQ(fileBytes(secret), "root's own\n");
    }
    EXPECT_EQ(testing::fixture::entryNames(folder.display()),
              (std::vector<std::string>{"ECHOLIST.BBS", "LIST.TXT"}));
  }
}

// A link of the operator's own, in a folder that only its owner may write, is
// followed: the file it names is the one replaced, keeping its bits, and the link
// stays.
TEST(PlantedLink, ALinkOfTheOperatorsOwnIsFollowed) {
  BoardFolder folder;
  writeBoard(folder, "C:\\BBS\\DISP\\ECHOLIST.BBS");
  fs::create_directories(folder.driveC() / "LISTS");
  testing::fixture::writeFixtureFile(folder.driveC() / "LISTS", "ECHO.BBS", "old\r\n");
  fs::permissions(folder.driveC() / "LISTS" / "ECHO.BBS", fs::perms(0604));
  fs::permissions(folder.display(), fs::perms(0755));
  fs::create_symlink(folder.driveC() / "LISTS" / "ECHO.BBS", folder.display() / "ECHOLIST.BBS");

  RunResult run = folder.run();
  EXPECT_EQ(run.status, 0) << run.screen;
  std::string written = fileBytes(folder.driveC() / "LISTS" / "ECHO.BBS");
  EXPECT_NE(written.find("Conference 0020"), std::string::npos) << "the file was not written";
  EXPECT_EQ(fs::status(folder.driveC() / "LISTS" / "ECHO.BBS").permissions(), fs::perms(0604));
  EXPECT_TRUE(fs::is_symlink(folder.display() / "ECHOLIST.BBS"));
  EXPECT_EQ(testing::fixture::entryNames(folder.driveC() / "LISTS"),
            std::vector<std::string>{"ECHO.BBS"});
}

// --- The new files of killed runs -------------------------------------------------

// Starts the program on `folder`'s board in a process of its own, its screen to
// /dev/null; returns its process ID.
pid_t startRun(const BoardFolder& folder) {
  ProgramLaunch launch(folder.driveC(), folder.board());
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) {
      _exit(126);
    }
    launch.exec();
  }
  return child;
}

// 100 runs killed (SIGKILL, which no handler sees) while each writes its display
// file leave 100 new files behind; the next run removes them all, and no other file,
// and completes. (Each killed run would remove the new files of the runs killed
// before it, so each is kept aside until all 100 are there.)
TEST(KilledRuns, TheNewFilesOf100KilledRunsAreRemovedByTheNext) {
  BoardFolder folder;
  writeBoard(folder);
  folder.write("AREALIST.TOP", "Welcome\r\n");
  const fs::path aside = folder.driveC() / "ASIDE";
  fs::create_directory(aside);
  for (int killed = 0; killed < 100; ++killed) {
    FileLease lease(folder.board() / "AREALIST.TOP");
    if (!lease.held()) {
      GTEST_SKIP() << "this file system takes no leases, which hold a run while it writes";
    }
    pid_t run = startRun(folder);
    ASSERT_GT(run, 0);
    // The run waits in the open of its top header, its new file made.
    ASSERT_TRUE(waitUntilWaitingInOpen(std::to_string(run))) << "run " << killed;
    kill(run, SIGKILL);
    int status = 0;
    waitpid(run, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> left = newDisplayFiles(folder.display());
    ASSERT_EQ(left.size(), 1u) << "run " << killed;
    fs::rename(folder.display() / left[0], aside / left[0]);
  }
  for (const std::string& name : newDisplayFiles(aside)) {
    fs::rename(aside / name, folder.display() / name);
  }
  ASSERT_EQ(newDisplayFiles(folder.display()).size(), 100u);
  // Files that only look like new files of display files: left alone.
  const std::vector<std::string> others = {".arealist-notours", "LIST.TXT.arealist-1"};
  for (const std::string& name : others) {
    testing::fixture::writeFixtureFile(folder.display(), name, "someone else's");
  }

  RunResult run = folder.run();
  EXPECT_EQ(run.status, 0) << run.screen;
  std::map<std::string, std::string> files = folder.displayFiles();
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) {
    names.push_back(name);
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{".arealist-notours", "LIST.TXT", "LIST.TXT.arealist-1"}));
  EXPECT_EQ(files["LIST.TXT"].rfind("Welcome\r\n", 0), 0u);
}

// A display file whose name is as long as the host takes has a new file beside it
// all the same.
TEST(KilledRuns, ADisplayFileOfTheLongestNameIsWritten) {
  const std::string name = std::string(251, 'L') + ".TXT";
  BoardFolder folder;
  writeBoard(folder, "C:\\BBS\\DISP\\" + name);
  RunResult run = folder.run();
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(fileBytes(folder.display() / name).find("Conference 0020"), std::string::npos);
  EXPECT_EQ(folder.displayFiles().size(), 2u);
}

// --- FIFOs and devices where files belong -----------------------------------------

struct SpecialFile {
  const char* name;  // the input or header file that is no regular file
  // The screen of the report that an unreadable file of that kind gets.
  std::function<ExpectedScreen()> report;
};

const SpecialFile kSpecialFiles[] = {
    {"AREALIST.CFG",
     [] {
       ExpectedScreen screen;
       screen.reading("Test Board", 2)
           .centred(20, "ERROR reading AREALIST.CFG")
           .centred(22, kRefused)
           .centred(23, kFifteenSeconds);
       return screen;
     }},
    {"MAKEWILD.DAT",
     [] {
       ExpectedScreen screen;
       screen.reading("", 1).centred(22, "ECode error: 261, Element: 2000");
       return screen;
     }},
    {"CONFDESC.DAT",
     [] {
       ExpectedScreen screen;
       screen.reading("Test Board", 3).centred(22, "ECode error: 261, Element: 2000");
       return screen;
     }},
    {"AREALIST.TOP", [] { return refusedWriting(kListPath); }},
};

// A FIFO (which would wait for a writer without end) and a device (/dev/zero, which
// would give bytes without end) as each input file and as the top header: refused at
// once with the report of a file that may not be read.
TEST(SpecialFiles, AFifoOrADeviceAsAnInputOrAHeaderIsRefusedAtOnce) {
  for (const SpecialFile& special : kSpecialFiles) {
    for (bool fifo : {true, false}) {
      SCOPED_TRACE(std::string(special.name) + (fifo ? " as a FIFO" : " as /dev/zero"));
      BoardFolder folder;
      writeBoard(folder);
      const fs::path path = folder.board() / special.name;
      fs::remove(path);
      if (fifo) {
        ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
      } else {
        fs::create_symlink("/dev/zero", path);
      }
      RunResult run = folder.run(RunMode::kSmallTerminalWithKey);
      ASSERT_LT(run.status, 124) << "the run hung or crashed";
      EXPECT_EQ(run.status, 1);
      EXPECT_TRUE(sameScreen(special.report(), run.screen));
      expectDisplayFolderAsItWas(folder);
    }
  }
}

// --- Endless lines -----------------------------------------------------------------

// Runs the program with its address space limited to `limit` bytes, its screen into
// `screen`; the exit status, 128 + n for death by signal n.
int runLimited(const BoardFolder& folder, rlim_t limit, const fs::path& screen) {
  ProgramLaunch launch(folder.driveC(), folder.board());
  const rlimit bound{limit, limit};
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_RDONLY);
    int out = open(screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null < 0 || out < 0 || dup2(null, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 ||
        setrlimit(RLIMIT_AS, &bound) != 0) {
      _exit(126);
    }
    launch.exec();
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// Far less than a line of 300 MB, far more than the program needs.
constexpr rlim_t kMemoryLimit = rlim_t{96} << 20;
constexpr std::uintmax_t kEndlessLine = std::uintmax_t{300} << 20;

// Runs the board with the file `name` made one line of 300 MB (of NUL bytes, a file
// with no data on the disk) within the small address space; the exit status, and
// the screen in `shown`.
int runWithAnEndlessLine(const BoardFolder& folder, const char* name, std::string& shown) {
  testing::fixture::writeFixtureFile(folder.board(), name, "");
  fs::resize_file(folder.board() / name, kEndlessLine);
  const fs::path screen = folder.driveC() / "screen.txt";
  int status = runLimited(folder, kMemoryLimit, screen);
  shown = fileBytes(screen);
  fs::remove(folder.board() / name);
  return status;
}

// A top header of one line of 300 MB is copied whole into the display file within a
// small address space; an AREALIST.CFG of one such line ends in the format error at
// once, within the same address space, the display file as it was.
TEST(EndlessLines, AnEndlessLineIsReadInBoundedMemory) {
#ifdef AREALIST_SANITIZED_PROGRAM
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#endif
  BoardFolder folder;
  writeBoard(folder);
  std::string shown;
  EXPECT_EQ(runWithAnEndlessLine(folder, "AREALIST.TOP", shown), 0) << shown;
  // The header's line, its CR LF, the blank line and the groups' lines.
  EXPECT_GT(fs::file_size(folder.display() / "LIST.TXT"), kEndlessLine + 2);
  std::ifstream written(folder.display() / "LIST.TXT", std::ios::binary);
  written.seekg(static_cast<std::streamoff>(kEndlessLine - 4));
  std::string around(10, ' ');
  written.read(around.data(), 10);
  EXPECT_EQ(around, std::string(4, '\0') + "\r\n \r\n\xCD");
  written.close();

  testing::fixture::writeFixtureFile(folder.display(), "LIST.TXT", kOldList);
  EXPECT_EQ(runWithAnEndlessLine(folder, "AREALIST.CFG", shown), 1);
  EXPECT_NE(shown.find("ERROR! AREALIST.CFG contains a format error - check documentation"),
            std::string::npos)
      << shown.substr(0, 2000);
  expectDisplayFolderAsItWas(folder);
}

// --- Display files that may not be replaced ---------------------------------------

// A display file without any write bit is read-only, as DOS has it: refused, for
// root too, and left as it was with its bits.
TEST(ProtectedDisplayFile, AReadOnlyDisplayFileIsRefusedToRootToo) {
  BoardFolder folder;
  writeBoard(folder);
  fs::permissions(folder.display() / "LIST.TXT", fs::perms(0444));
  RunResult run = folder.run(RunMode::kSmallTerminalWithKey);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(sameScreen(refusedWriting(kListPath), run.screen));
  expectDisplayFolderAsItWas(folder);
  EXPECT_EQ(fs::status(folder.display() / "LIST.TXT").permissions(), fs::perms(0444));
  if (!runningAsRoot()) {
    std::cout << "not run as root: the refusal that binds root too is not shown here\n";
  }
}

// An OUTFILE that leads to one of the input files, by its own name or by another
// (a hard link in the display folder, a symbolic link of the operator's), is
// refused as access is refused: the board's data stays whole.
TEST(ProtectedDisplayFile, AnOutfileThatNamesAnInputFileIsRefused) {
  const struct {
    const char* what;
    const char* outfile;  // as the configuration writes it, in upper case
    std::function<void(const BoardFolder&)> link;
  } cases[] = {
      {"CONFDESC.DAT by its name", "C:\\BBS\\CONFDESC.DAT", nullptr},
      {"MAKEWILD.DAT by another way to it", "C:\\BBS\\DISP\\..\\MAKEWILD.DAT", nullptr},
      {"AREALIST.CFG through a hard link", "C:\\BBS\\DISP\\CFG.TXT",
       [](const BoardFolder& f) {
         fs::create_hard_link(f.board() / "AREALIST.CFG", f.display() / "CFG.TXT");
       }},
      {"CONFDESC.DAT through a link of the operator's", "C:\\BBS\\DISP\\DESC.TXT",
       [](const BoardFolder& f) {
         fs::permissions(f.display(), fs::perms(0755));
         fs::create_symlink(f.board() / "CONFDESC.DAT", f.display() / "DESC.TXT");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BoardFolder folder;
    writeBoard(folder, c.outfile);
    if (c.link) {
      c.link(folder);
    }
    const std::string board = fileBytes(folder.board() / "MAKEWILD.DAT");
    const std::string descriptions = fileBytes(folder.board() / "CONFDESC.DAT");
    const std::string config = fileBytes(folder.board() / "AREALIST.CFG");
    RunResult run = folder.run(RunMode::kSmallTerminalWithKey);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(sameScreen(refusedWriting(c.outfile), run.screen));
    EXPECT_EQ(fileBytes(folder.board() / "MAKEWILD.DAT"), board);
    EXPECT_EQ(fileBytes(folder.board() / "CONFDESC.DAT"), descriptions);
    EXPECT_EQ(fileBytes(folder.board() / "AREALIST.CFG"), config);
    EXPECT_EQ(newDisplayFiles(folder.board()), std::vector<std::string>{});
    EXPECT_EQ(newDisplayFiles(folder.display()), std::vector<std::string>{});
  }
}

// A name with a wildcard or another character DOS refuses in a file name is refused
// as DOS refuses it, path not found: the report's context alone, and no file of
// that name.
TEST(ProtectedDisplayFile, ADisplayFileNameDosRefusesIsPathNotFound) {
  for (const char* outfile : {"C:\\BBS\\DISP\\*.TXT", "C:\\BBS\\DISP\\LIST?.TXT",
                              "C:\\BBS\\DISP\\A|B.TXT", "C:\\BBS\\DISP\\<LIST>.TXT"}) {
    SCOPED_TRACE(outfile);
    BoardFolder folder;
    writeBoard(folder, outfile);
    RunResult run = folder.run();
    EXPECT_EQ(run.status, 1);
    ExpectedScreen screen;
    screen.reading("Test Board", 3)
        .writing({outfile})
        .centred(20, std::string("ERROR writing ") + outfile);
    EXPECT_TRUE(sameScreen(screen, run.screen));
    expectDisplayFolderAsItWas(folder);
  }
}

// --- A search that cannot be made ----------------------------------------------------

// The working directory may be entered but not read: the search for AREALIST.CFG
// cannot tell whether it is there, and the run says so in the run-time report with
// the access-refused message, not in a blank screen.
TEST(Location, AFolderThatCannotBeSearchedEndsInAReport) {
  std::vector<std::string> words;
  fs::path program = programPath();
  BoardFolder folder;
  writeBoard(folder);
  if (runningAsRoot()) {
    std::optional<std::vector<std::string>> nobody = asNobody();
    if (!nobody.has_value()) {
      GTEST_SKIP() << "root reads every folder, and no other user can be had";
    }
    words = *nobody;
    // A copy the unprivileged user can surely reach and run.
    fs::copy_file(programPath(), folder.driveC() / "arealist");
    fs::permissions(folder.driveC(), fs::perms(0755));
    words.push_back((folder.driveC() / "arealist").string());
    program = kSetpriv;
  }
  fs::permissions(folder.board(), fs::perms::owner_write | fs::perms::owner_exec |
                                      fs::perms::group_exec | fs::perms::others_exec);
  RunResult run = runProgram(program, folder.driveC(), folder.board(),
                             RunMode::kSmallTerminalWithKey, {}, words);
  fs::permissions(folder.board(), fs::perms::owner_all);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "arealist: cannot look for AREALIST.CFG (" + folder.board().string() +
                            "): permission denied; its folder cannot be listed\n");
  ExpectedScreen screen;
  screen.centred(20, "ERROR locating AREALIST.CFG")
      .centred(22, kRefused)
      .centred(23, kFifteenSeconds);
  EXPECT_TRUE(sameScreen(screen, run.screen));
}

}  // namespace
}  // namespace arealist::e2e
