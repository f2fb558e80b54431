// The built program on a board that a hostile or careless environment has prepared,
// on the real file system: a symbolic link planted by another user, the new files of
// killed runs, FIFOs and devices where files belong, endless lines, a read-only
// display file, an OUTFILE that names an input file, a name DOS would refuse and a
// folder that cannot be searched. Each run ends in a clear report and exit status 1
// with nothing written anywhere, or in a sound result; never in a hang (a run is
// ended after a minute), a crash or memory without bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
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

// Starts the program on `folder`'s board in a process of its own (started by
// `wrapper`, when given), its screen to /dev/null; returns its process ID.
pid_t startRun(const BoardFolder& folder, const std::vector<std::string>& wrapper = {}) {
  ProgramLaunch launch(folder.driveC(), folder.board(), wrapper);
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

// An OUTFILE that leads to one of the input files or the header files, by its own
// name or by another (`..`, a hard link in the display folder, a
// symbolic link of the operator's), or that would make a header file that is not
// there yet, is refused as access is refused, by the run and by the check: the
// board's data stays whole, and no run reads a list as its header.
TEST(ProtectedDisplayFile, AnOutfileThatNamesAnInputOrAHeaderFileIsRefused) {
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
      {"AREALIST.TOP by its name", "C:\\BBS\\AREALIST.TOP", nullptr},
      {"AREALIST.TOP by another way", "C:\\BBS\\DISP\\..\\AREALIST.TOP", nullptr},
      {"AREALIST.L through a hard link", "C:\\BBS\\DISP\\L.TXT",
       [](const BoardFolder& f) {
         fs::create_hard_link(f.board() / "AREALIST.L", f.display() / "L.TXT");
       }},
      {"AREALIST.RIP, not there yet", "C:\\BBS\\AREALIST.RIP", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BoardFolder folder;
    writeBoard(folder, c.outfile);
    folder.write("AREALIST.TOP", "Welcome\r\n");
    folder.write("AREALIST.L", "Our own conferences\r\n");
    if (c.link) {
      c.link(folder);
    }
    RunResult check = runProgram(programPath(), folder.driveC(), folder.board(), RunMode::kPlain,
                                 {}, {"--check"});
    EXPECT_EQ(check.status, 1) << check.screen;
    const std::string board = fileBytes(folder.board() / "MAKEWILD.DAT");
    const std::string descriptions = fileBytes(folder.board() / "CONFDESC.DAT");
    const std::string config = fileBytes(folder.board() / "AREALIST.CFG");
    RunResult run = folder.run(RunMode::kSmallTerminalWithKey);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(sameScreen(refusedWriting(c.outfile), run.screen));
    EXPECT_EQ(fileBytes(folder.board() / "MAKEWILD.DAT"), board);
    EXPECT_EQ(fileBytes(folder.board() / "CONFDESC.DAT"), descriptions);
    EXPECT_EQ(fileBytes(folder.board() / "AREALIST.CFG"), config);
    EXPECT_EQ(fileBytes(folder.board() / "AREALIST.TOP"), "Welcome\r\n");
    EXPECT_EQ(fileBytes(folder.board() / "AREALIST.L"), "Our own conferences\r\n");
    EXPECT_FALSE(fs::exists(folder.board() / "AREALIST.RIP"));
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

// --- One path rule: links on any part of a path ------------------------------------

const gid_t kNogroup = 65534;

// The arguments of setpriv that run a program as a member of the board folder's group
// (the unprivileged user and its group); nullopt where no second user can be had.
std::optional<std::vector<std::string>> asGroupMember() {
  if (!runningAsRoot() || !fs::exists(kSetpriv)) {
    return std::nullopt;
  }
  return std::vector<std::string>{"--reuid=" + std::to_string(kNobody),
                                  "--regid=" + std::to_string(kNogroup),
                                  "--groups=" + std::to_string(kNogroup)};
}

// Makes the board folder writable by its group, as a board whose DOS emulator runs as
// a user of its own has it, and drive C searchable by that group.
void shareBoardFolder(const BoardFolder& folder) {
  fs::permissions(folder.driveC(), fs::perms(0755));
  ASSERT_EQ(chown(folder.board().c_str(), 0, kNogroup), 0);
  fs::permissions(folder.board(), fs::perms(0775));
}

// Plants the link `link` to `target` as the group member `member`.
void plantLink(const BoardFolder& folder, const std::vector<std::string>& member,
               const fs::path& target, const fs::path& link) {
  std::vector<std::string> words = member;
  words.insert(words.end(), {"ln", "-s", target.string(), link.string()});
  RunResult planting =
      runProgram(kSetpriv, folder.driveC(), folder.board(), RunMode::kPlain, {}, words);
  ASSERT_EQ(planting.status, 0) << planting.errors;
  struct stat planted {};
  ASSERT_EQ(lstat(link.c_str(), &planted), 0);
  ASSERT_EQ(planted.st_uid, kNobody);
}

// A folder of root's alone, with a list and a key of root's.
fs::path rootsOwnFolder(const BoardFolder& folder) {
  const fs::path only = folder.driveC() / "only";
  fs::create_directories(only);
  fs::permissions(only, fs::perms::owner_all);
  testing::fixture::writeFixtureFile(only, "LIST.TXT", "root's own list\r\n");
  testing::fixture::writeFixtureFile(only, "key", "the secret key\n");
  fs::permissions(only / "key", fs::perms(0600));
  return only;
}

// The check of the board: its exit status and what it printed.
RunResult checkBoard(const BoardFolder& folder) {
  return runProgram(programPath(), folder.driveC(), folder.board(), RunMode::kPlain, {},
                    {"--check"});
}

const char* const kHeaderConfiguration =
    "OUTFILE=C:\\BBS\\DISP\\LIST.TXT\r\nGROUP=All Conferences /HEADER=L /INCLUDE=0-20\r\n";

ExpectedScreen refusedReadingTheConfiguration() {
  return kSpecialFiles[0].report();
}

// A member of the board folder's group plants a link on some part of a path the run
// takes: the display folder, the top header, the configuration, a group header that
// leads to /proc/kmsg (whose reads wait without end). The run follows none of them:
// it ends at once in the report of a file that may not be written (or read), reads
// nothing through the link and writes nothing anywhere, and the check says so too.
TEST(PlantedLink, ALinkPlantedOnAnyPartOfAPathIsNeverFollowed) {
  std::optional<std::vector<std::string>> member = asGroupMember();
  if (!member.has_value()) {
    GTEST_SKIP() << "no second user to plant the links: needs root and setpriv";
  }
  const struct {
    const char* what;
    const char* link;  // in the board folder
    std::function<fs::path(const fs::path& only)> target;
    const char* configuration;
    std::function<ExpectedScreen()> report;
  } cases[] = {
      {"the display folder", "DISP", [](const fs::path& only) { return only; }, nullptr,
       [] { return refusedWriting(kListPath); }},
      {"the top header", "AREALIST.TOP", [](const fs::path& only) { return only / "key"; }, nullptr,
       [] { return refusedWriting(kListPath); }},
      {"the configuration", "AREALIST.CFG",
       [](const fs::path& only) { return only / "AREALIST.CFG"; }, nullptr,
       refusedReadingTheConfiguration},
      {"a group header that leads to /proc/kmsg", "AREALIST.L",
       [](const fs::path&) { return fs::path("/proc/kmsg"); }, kHeaderConfiguration,
       [] { return refusedWriting(kListPath); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BoardFolder folder;
    writeBoard(folder);
    if (c.configuration != nullptr) {
      folder.write("AREALIST.CFG", c.configuration);
    }
    const fs::path only = rootsOwnFolder(folder);
    testing::fixture::writeFixtureFile(only, "AREALIST.CFG", configuration("C:\\ONLY\\LIST.TXT"));
    const fs::path link = folder.board() / c.link;
    fs::remove_all(link);
    shareBoardFolder(folder);
    plantLink(folder, *member, c.target(only), link);
    const std::map<std::string, std::string> before = std::string(c.link) == "DISP"
                                                          ? std::map<std::string, std::string>{}
                                                          : folder.displayFiles();

    RunResult check = checkBoard(folder);
    EXPECT_EQ(check.status, 1) << check.screen;
    EXPECT_NE(check.screen.find(": error: "), std::string::npos) << check.screen;
    RunResult run = folder.run(RunMode::kSmallTerminalWithKey);
    ASSERT_LT(run.status, 124) << "the run hung or crashed";
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(sameScreen(c.report(), run.screen));
    EXPECT_NE(run.errors.find("permission denied"), std::string::npos) << run.errors;
    EXPECT_EQ(testing::fixture::entryNames(only),
              (std::vector<std::string>{"AREALIST.CFG", "LIST.TXT", "key"}));
    EXPECT_EQ(fileBytes(only / "LIST.TXT"), "root's own list\r\n");
    if (std::string(c.link) != "DISP") {
      EXPECT_EQ(folder.displayFiles(), before);
    }
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

// A link of root's own to a file of the kernel's is followed, but the file is none to
// read: the run ends at once in the report of a header that may not be read.
TEST(KernelFiles, AHeaderThatLeadsToAFileOfTheKernelIsRefused) {
  BoardFolder folder;
  writeBoard(folder);
  folder.write("AREALIST.CFG", kHeaderConfiguration);
  fs::permissions(folder.board(), fs::perms(0755));
  fs::remove(folder.board() / "AREALIST.L");
  fs::create_symlink("/proc/kmsg", folder.board() / "AREALIST.L");
  RunResult run = folder.run(RunMode::kSmallTerminalWithKey);
  ASSERT_LT(run.status, 124) << "the run hung or crashed";
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(sameScreen(refusedWriting(kListPath), run.screen));
  expectDisplayFolderAsItWas(folder);
  EXPECT_EQ(checkBoard(folder).status, 1);
}

// --- The check agrees with the run ---------------------------------------------------

// The file system's own attributes (chattr) of a file or folder, taken away again
// when the test is done so that the scratch folder can go.
class FileAttributes {
 public:
  // Adds `flags` (FS_IMMUTABLE_FL, FS_APPEND_FL); false when the file system or the
  // user cannot.
  bool add(const fs::path& path, long flags) {
    if (!change(path, flags, true)) {
      return false;
    }
    set_.push_back({path, flags});
    return true;
  }
  ~FileAttributes() {
    for (const auto& [path, flags] : set_) {
      change(path, flags, false);
    }
  }

 private:
  static bool change(const fs::path& path, long flags, bool on) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    long now = 0;
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &now) == 0;
    if (done) {
      now = on ? now | flags : now & ~flags;
      done = ioctl(fd, FS_IOC_SETFLAGS, &now) == 0;
    }
    if (fd >= 0) {
      close(fd);
    }
    return done;
  }
  std::vector<std::pair<fs::path, long>> set_;
};

// On boards of every kind of refusal, the check exits with 1 exactly when the run
// fails, and leaves the display folder as it was: a clean board, an OUTFILE that is an
// input or a header file (by name, by another way to it), a read-only or immutable
// display file, a folder that keeps its names, a folder that is not there, a name DOS
// refuses, a header that is a FIFO, a display folder that is a planted link.
TEST(CheckAgreesWithTheRun, TheCheckFailsExactlyWhenTheRunFails) {
  std::optional<std::vector<std::string>> member = asGroupMember();
  const struct {
    const char* what;
    const char* outfile;
    // Spoils the board; false when this host cannot (the case is then passed over).
    std::function<bool(const BoardFolder&, FileAttributes&)> spoil;
  } cases[] = {
      {"a clean board", kListPath, nullptr},
      {"an input as the display file", "C:\\BBS\\CONFDESC.DAT", nullptr},
      {"a header by another way", "C:\\BBS\\DISP\\..\\AREALIST.TOP", nullptr},
      {"a header through a hard link", "C:\\BBS\\DISP\\TOP.TXT",
       [](const BoardFolder& f, FileAttributes&) {
         fs::create_hard_link(f.board() / "AREALIST.TOP", f.display() / "TOP.TXT");
         return true;
       }},
      {"a header not there yet", "C:\\BBS\\AREALIST.Q", nullptr},
      {"a read-only display file", kListPath,
       [](const BoardFolder& f, FileAttributes&) {
         fs::permissions(f.display() / "LIST.TXT", fs::perms(0444));
         return true;
       }},
      {"an immutable display file", kListPath,
       [](const BoardFolder& f, FileAttributes& attributes) {
         return attributes.add(f.display() / "LIST.TXT", FS_IMMUTABLE_FL);
       }},
      {"a display folder that keeps its names", kListPath,
       [](const BoardFolder& f, FileAttributes& attributes) {
         return attributes.add(f.display(), FS_APPEND_FL);
       }},
      {"an immutable display folder", "C:\\BBS\\DISP\\NEW.TXT",
       [](const BoardFolder& f, FileAttributes& attributes) {
         return attributes.add(f.display(), FS_IMMUTABLE_FL);
       }},
      {"a display folder that is not there", "C:\\BBS\\GONE\\LIST.TXT", nullptr},
      {"a name DOS refuses", "C:\\BBS\\DISP\\LIST?.TXT", nullptr},
      {"a header that is a FIFO", kListPath,
       [](const BoardFolder& f, FileAttributes&) {
         fs::remove(f.board() / "AREALIST.TOP");
         return mkfifo((f.board() / "AREALIST.TOP").c_str(), 0644) == 0;
       }},
      {"a display folder planted by another user", kListPath,
       [&member](const BoardFolder& f, FileAttributes&) {
         if (!member.has_value()) {
           return false;
         }
         const fs::path only = rootsOwnFolder(f);
         fs::remove_all(f.display());
         shareBoardFolder(f);
         plantLink(f, *member, only, f.display());
         return !::testing::Test::HasFatalFailure();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BoardFolder folder;
    writeBoard(folder, c.outfile);
    folder.write("AREALIST.TOP", "Welcome\r\n");
    FileAttributes attributes;
    if (c.spoil && !c.spoil(folder, attributes)) {
      std::cout << "passed over (this host cannot make it): " << c.what << "\n";
      continue;
    }
    const std::vector<std::string> before = testing::fixture::entryNames(folder.display());
    RunResult check = checkBoard(folder);
    EXPECT_EQ(testing::fixture::entryNames(folder.display()), before) << "the check changed it";
    RunResult run = folder.run();
    ASSERT_LT(run.status, 124) << "the run hung or crashed";
    EXPECT_EQ(check.status == 1, run.status == 1)
        << "check " << check.status << ":\n"
        << check.screen << "run " << run.status << ": " << run.errors;
    EXPECT_EQ(run.status, c.spoil == nullptr && std::string(c.outfile) == kListPath ? 0 : 1);
  }
}

// --- Liveness by lock ------------------------------------------------------------

const std::vector<std::string> kOwnNamespaces = {"/usr/bin/unshare", "-pf", "--mount-proc"};

// Whether a program can be run in process namespaces of its own here.
bool namespacesCanBeHad() {
  return std::system("/usr/bin/unshare -pf --mount-proc true >/dev/null 2>&1") == 0;
}

// A run held by a lease on its top header once its new display file is made, in this
// process namespace or (with `ownNamespace`) in one of its own, as in a container on
// the same host: the process ID of the program as this namespace sees it, and that of
// the process that started it (the program itself, or unshare).
struct HeldRun {
  pid_t starter = -1;
  pid_t program = -1;
};

std::optional<HeldRun> startHeldRun(const BoardFolder& folder, bool ownNamespace) {
  HeldRun held;
  held.starter = startRun(folder, ownNamespace ? kOwnNamespaces : std::vector<std::string>{});
  std::optional<pid_t> program = held.starter <= 0 ? std::nullopt
                                 : ownNamespace    ? childProcessOf(held.starter)
                                                   : std::optional<pid_t>(held.starter);
  if (!program.has_value() || !waitUntilWaitingInOpen(std::to_string(*program)) ||
      newDisplayFiles(folder.display()).size() != 1) {
    return std::nullopt;
  }
  held.program = *program;
  return held;
}

int exitStatusOf(pid_t process) {
  int status = 0;
  waitpid(process, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A board whose top header holds a run where a test wants it (FileLease), and runs in
// process namespaces of their own, as in containers on the same host.
class LivenessByLock : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!namespacesCanBeHad()) {
      GTEST_SKIP() << "no process namespace of its own can be had here (unshare -pf)";
    }
    writeBoard(folder);
    folder.write("AREALIST.TOP", "Welcome\r\n");
  }

  // A run in a process namespace of its own, started in `workingDirectory`.
  RunResult runInOwnNamespace(const fs::path& workingDirectory) {
    std::vector<std::string> words(kOwnNamespaces.begin() + 1, kOwnNamespaces.end());
    words.push_back(programPath().string());
    return runProgram(kOwnNamespaces[0], folder.driveC(), workingDirectory, RunMode::kPlain, {},
                      words);
  }

  // The board's list is the new one, and no new file is left beside it.
  void expectTheNewList() {
    EXPECT_EQ(fileBytes(folder.display() / "LIST.TXT").rfind("Welcome\r\n", 0), 0u);
    EXPECT_EQ(newDisplayFiles(folder.display()), std::vector<std::string>{});
  }

  BoardFolder folder;
};

// A run slowed in the middle of its display file keeps its new file while a run in
// another process namespace (where no process has the slow run's ID) writes a list of
// another board into the same display folder, and sweeps it; the slow run then
// completes.
TEST_F(LivenessByLock, ALiveNewFileIsKeptAcrossProcessNamespaces) {
  FileLease lease(folder.board() / "AREALIST.TOP");
  if (!lease.held()) {
    GTEST_SKIP() << "this file system takes no leases, which hold a run while it writes";
  }
  std::optional<HeldRun> slow = startHeldRun(folder, false);
  ASSERT_TRUE(slow.has_value()) << "the run does not wait for its header file";
  const std::vector<std::string> live = newDisplayFiles(folder.display());

  const fs::path other = folder.driveC() / "BBS2";
  fs::create_directories(other);
  testing::fixture::writeBoardFiles(other, testing::fixture::BoardConfigFile("Other Board", 20),
                                    testing::fixture::ConferenceDescFile::numbered(21));
  testing::fixture::writeFixtureFile(other, "AREALIST.CFG",
                                     configuration("C:\\BBS\\DISP\\OTHER.TXT"));
  RunResult quick = runInOwnNamespace(other);
  EXPECT_EQ(quick.status, 0) << quick.screen << quick.errors;
  EXPECT_NE(fileBytes(folder.display() / "OTHER.TXT").find("Conference 0020"), std::string::npos);
  EXPECT_EQ(newDisplayFiles(folder.display()), live) << "the live new file was removed";

  lease.giveUp();
  EXPECT_EQ(exitStatusOf(slow->starter), 0);
  expectTheNewList();
}

// The new file of a run killed in a process namespace of its own is removed by the
// next run, which has the same process ID (1) in a namespace of its own.
TEST_F(LivenessByLock, TheNewFileOfAKilledRunIsRemovedWhateverProcessIdTheNextRunHas) {
  {
    FileLease lease(folder.board() / "AREALIST.TOP");
    if (!lease.held()) {
      GTEST_SKIP() << "this file system takes no leases, which hold a run while it writes";
    }
    std::optional<HeldRun> killed = startHeldRun(folder, true);
    ASSERT_TRUE(killed.has_value()) << "the run does not wait for its header file";
    kill(killed->program, SIGKILL);
    exitStatusOf(killed->starter);
  }
  ASSERT_EQ(newDisplayFiles(folder.display()).size(), 1u);
  RunResult next = runInOwnNamespace(folder.board());
  EXPECT_EQ(next.status, 0) << next.screen << next.errors;
  expectTheNewList();
}

// --- The folder flush -------------------------------------------------------------

// A display folder its user may write in and search but not read (mode 0333) cannot be
// opened to be flushed: the run makes it durable all the same, by syncing its file
// system, and completes.
TEST(FolderFlush, AFolderThatMayNotBeReadIsFlushedAllTheSame) {
  std::optional<std::vector<std::string>> nobody = asNobody();
  if (!nobody.has_value()) {
    GTEST_SKIP() << "root reads every folder, and no other user can be had";
  }
  BoardFolder folder;
  writeBoard(folder);
  fs::copy_file(programPath(), folder.driveC() / "arealist");
  fs::permissions(folder.driveC(), fs::perms(0755));
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.board())) {
    ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(chown(folder.board().c_str(), kNobody, kNobody), 0);
  fs::permissions(folder.display(), fs::perms(0333));
  const fs::path trace = folder.driveC() / "trace";
  const bool traced = fs::exists("/usr/bin/strace");
  std::vector<std::string> words = *nobody;
  words.push_back((folder.driveC() / "arealist").string());
  if (traced) {
    words.insert(words.begin(), {"-f", "-qq", "-e", "trace=fsync,syncfs", "-o", trace.string(),
                                 kSetpriv.string()});
  }
  std::vector<std::string> environment;
#ifdef AREALIST_SANITIZED_PROGRAM
  // The leak checker cannot run under a tracer.
  environment.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
  RunResult run = runProgram(traced ? fs::path("/usr/bin/strace") : kSetpriv, folder.driveC(),
                             folder.board(), RunMode::kPlain, environment, words);
  EXPECT_EQ(run.status, 0) << run.screen << run.errors;
  EXPECT_NE(fileBytes(folder.display() / "LIST.TXT").find("Conference 0020"), std::string::npos);
  if (traced) {
    EXPECT_NE(fileBytes(trace).find("syncfs("), std::string::npos) << fileBytes(trace);
  } else {
    std::cout << "no strace: the sync of the file system is not seen\n";
  }
}

}  // namespace
}  // namespace arealist::e2e
