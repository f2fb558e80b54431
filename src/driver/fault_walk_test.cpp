// The fault walk: a whole run on a representative board (three display files, two
// of them replacing old ones, one of those through a symbolic link; a top header
// and a group header; sorted groups; the configuration found along PATH), failed at
// each host call it makes in turn, with each errno that call can meet on a real
// system: first that one call alone, then every call from it on. For every case the
// run must end through exactly one failure report with the right text and number,
// exit status 1, the display files written before complete, the one being written
// and the later ones as they were, no temporary file left, no handle open and the
// screen restored.
//
// A few calls are allowed to fail without ending the run, because the run does not
// depend on them: a search for a header file in a directory that is not there (no
// match, so the file is written without that header), the searches of the PATH walk
// while the input files are located (a failed probe is a probe that found nothing),
// a directory on the way to a file that cannot be listed (it is passed by its name),
// a status call that says the display file is not there, and the opening of a
// display folder for its flush that the process may not read (the folder cannot be
// flushed by it, and is passed over). A header search whose directory is there but
// cannot be listed is no such call: it ends in the report.
//
// After the last display file, the folders they were put in place in are flushed,
// once each. A failure there ends the run through the report in the context of the
// last display file, with every display file already the new one.
//
// The probes of the current directory and of the composed name while an input file
// is located are no such calls either when their directory cannot be listed; that
// failure comes before the failure handler is armed, so the run ends with exit
// status 1 and no report of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "host/grid_terminal.h"
#include "testing/board_fixture.h"
#include "testing/fake_console.h"
#include "testing/fake_host_files.h"
#include "testing/screen_rows.h"

namespace arealist {
namespace {

using CallRecord = FakeFileSystem::CallRecord;
using testing::centred;
using testing::kBlank;

constexpr DisplayProbe kColour{24, kColourDisplayBit};

const char* const kConfiguration =
    "OUTFILE=C:\\WC30\\DISP\\CONFLIST.BBS /COLOR /CLS\r\n"
    "OUTFILE=C:\\WC30\\DISP\\CONFLIST.TXT\r\n"
    "OUTFILE=C:\\WC30\\DISP\\CONFLIST.RIP /COLOR\r\n"
    "GROUP=Local Conferences /HEADER=L /INCLUDE=0-9\r\n"
    "GROUP=Programming /SORT /INCLUDE=10-19\r\n"
    "GROUP=Everything /SORT /HEADER=Q /INCLUDE=0-19\r\n";

struct DisplayFile {
  std::string dosPath;
  std::string hostPath;
  std::optional<std::string> old;  // the file before the run, if there was one
  std::uint32_t oldMode = 0;
  // A symbolic link (relative) to the file the path stands for, or empty.
  std::string linkTarget;
};

// The plain list is a link into another folder: the file it names is replaced.
const std::vector<DisplayFile> kDisplayFiles = {
    {"C:\\WC30\\DISP\\CONFLIST.BBS", "/bbs/WC30/DISP/CONFLIST.BBS", "old colour list\r\n", 0640,
     ""},
    {"C:\\WC30\\DISP\\CONFLIST.TXT", "/bbs/WC30/DISP/CONFLIST.TXT", "old plain list\r\n", 0644,
     "../../LISTS/PLAIN.TXT"},
    {"C:\\WC30\\DISP\\CONFLIST.RIP", "/bbs/WC30/DISP/CONFLIST.RIP", std::nullopt, 0, ""},
};

const char* const kTopHeader = "/bbs/NODE1/AREALIST.TOP";
const char* const kGroupHeader = "/bbs/NODE1/AREALIST.L";

// The board: drive C is /bbs, the run starts in C:\NODE1 (where the header files
// are) and finds its input files in C:\WC30 along PATH.
void buildBoard(FakeFileSystem& files, bool root, const std::vector<std::string>& leftOut = {}) {
  files.root = root;
  files.setEnvironment("AREALIST_DRIVE_C", "/bbs");
  files.setEnvironment("PATH", "C:\\DOS;C:\\WC30");
  files.addDirectory("/bbs/WC30/DISP");
  files.addDirectory("/bbs/NODE1");
  files.setWorkingDirectory("/bbs/NODE1");
  files.addFile("/bbs/WC30/AREALIST.CFG", kConfiguration);
  files.addFile(
      "/bbs/WC30/MAKEWILD.DAT",
      testing::fixture::boardConfigBytes(testing::fixture::BoardConfigFile("Harbour Lights", 19)));
  files.addFile("/bbs/WC30/CONFDESC.DAT", testing::fixture::conferenceDescBytes(
                                              testing::fixture::ConferenceDescFile::numbered(20)));
  files.addFile(kTopHeader, "@0E@Welcome to the @0F@Harbour@0E@\r\n\r\n");
  files.addFile(kGroupHeader, "Conferences of our own town\r\n");
  for (const std::string& path : leftOut) {
    files.removeEntry(path);
  }
  for (const DisplayFile& file : kDisplayFiles) {
    if (file.old.has_value()) {
      files.addFile(file.hostPath, *file.old, file.oldMode);
    }
  }
}

enum class PhaseKind { kLocate, kBoard, kConfig, kDescriptions, kWrite, kFlush };

// A phase of the run and the number of host calls made before it began.
struct PhaseMark {
  long callsBefore;
  PhaseKind kind;
  std::string inputName;  // the file being located
  int output = 0;         // the display file being written, from 1
};

// The real phases, each noting where it begins in the host's call count.
Phases markedPhases(std::vector<PhaseMark>& marks, FakeFileSystem& files) {
  Phases phases;
  auto mark = [&marks, &files](PhaseKind kind, std::string name = {}, int output = 0) {
    marks.push_back(PhaseMark{files.calls(), kind, std::move(name), output});
  };
  phases.locateInputFile = [mark](RunState& s, const std::string& name) {
    mark(PhaseKind::kLocate, name);
    return locatePhase(s, name);
  };
  phases.readBoardConfiguration = [mark](RunState& s) {
    mark(PhaseKind::kBoard);
    boardConfigurationPhase(s);
  };
  phases.readConfigurationFile = [mark](RunState& s) {
    mark(PhaseKind::kConfig);
    configurationFilePhase(s);
  };
  phases.readConferenceDescriptions = [mark](RunState& s) {
    mark(PhaseKind::kDescriptions);
    conferenceDescriptionsPhase(s);
  };
  phases.writeDisplayFile = [mark](RunState& s) {
    mark(PhaseKind::kWrite, {}, s.CurrentOutput);
    displayFilePhase(s);
  };
  phases.flushDisplayFolders = [mark](RunState& s) {
    mark(PhaseKind::kFlush);
    displayFoldersPhase(s);
  };
  return phases;
}

struct BoardRun : testing::FakeConsole {
  explicit BoardRun(bool root, const std::vector<std::string>& leftOut = {})
      : FakeConsoleOf(25, kColour) {
    clock.step = 0.01;
    buildBoard(files, root, leftOut);
    before = files.allPaths();
  }
  int run() { return runProgram(platformOn(files), markedPhases(marks, files)); }

  GridTerminal& grid = terminal;
  FakeFileSystem files;
  std::vector<PhaseMark> marks;
  std::vector<std::string> before;
};

// The display files of a clean run, and of clean runs without one of the header
// files (what a file looks like when the search for that header fails).
struct CleanRun {
  explicit CleanRun(bool root) {
    BoardRun run(root);
    status = run.run();
    log = run.files.callLog();
    marks = run.marks;
    contents = displayContents(run.files);
    for (const char* header : {kTopHeader, kGroupHeader}) {
      BoardRun without(root, {header});
      without.run();
      std::vector<std::string> variant = displayContents(without.files);
      for (std::size_t k = 0; k < variant.size(); ++k) {
        variants[k].insert(variant[k]);
      }
    }
    for (std::size_t k = 0; k < contents.size(); ++k) {
      variants[k].insert(contents[k]);
    }
  }
  static std::vector<std::string> displayContents(const FakeFileSystem& files) {
    std::vector<std::string> texts;
    for (const DisplayFile& file : kDisplayFiles) {
      texts.push_back(files.contents(file.hostPath).value_or("<missing>"));
    }
    return texts;
  }
  // The phase that host call `n` (from 1) belongs to.
  const PhaseMark& phaseOf(long n) const {
    const PhaseMark* found = &marks.front();
    for (const PhaseMark& m : marks) {
      if (m.callsBefore < n) {
        found = &m;
      }
    }
    return *found;
  }

  int status = -1;
  std::vector<CallRecord> log;
  std::vector<PhaseMark> marks;
  std::vector<std::string> contents;
  std::map<std::size_t, std::set<std::string>> variants;
};

std::string parentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool isDirectorySearch(HostCall call) {
  return call == HostCall::kWorkingDirectory || call == HostCall::kListDirectory;
}

bool isTemporary(const std::string& path) {
  return path.find(".arealist-") != std::string::npos;
}

// True when call `index` (from 0) is one of the directory searches that resolve the
// name of the file call following them: the listings of the file's directory and of
// its ancestors, just before the call, and a working-directory call ahead of them.
// The other directory searches are matches (does a header file exist?).
bool resolvesAName(const std::vector<CallRecord>& log, std::size_t index) {
  std::size_t fileCall = index;
  while (fileCall < log.size() && isDirectorySearch(log[fileCall].call)) {
    ++fileCall;
  }
  if (fileCall == log.size()) {
    return false;
  }
  std::string ancestor = parentOf(log[fileCall].subject);
  std::size_t first = fileCall;
  while (first > 0) {
    const CallRecord& previous = log[first - 1];
    if (previous.call == HostCall::kListDirectory && previous.subject == ancestor) {
      ancestor = parentOf(ancestor);
      --first;
    } else if (previous.call == HostCall::kWorkingDirectory) {
      --first;
      break;
    } else {
      break;
    }
  }
  return index >= first;
}

// The errnos a host call can meet on a real system.
std::vector<int> errnosOf(const CallRecord& record) {
  switch (record.call) {
    case HostCall::kWorkingDirectory:
      return {EACCES, ENOENT};
    case HostCall::kListDirectory:
      return {EACCES, EMFILE, ENOENT, EIO};
    case HostCall::kStatus:
    case HostCall::kLinkStatus:
    case HostCall::kReadLink:
      return {EACCES, ENOENT, EIO};
    case HostCall::kOpen:
      if (isTemporary(record.subject)) {
        return {EACCES, EMFILE, ENOENT, ENOSPC, EIO};
      }
      return {EACCES, EMFILE, ENOENT, EIO};
    case HostCall::kHandleStatus:
    case HostCall::kRead:
    case HostCall::kSeek:
      return {EIO};
    case HostCall::kWrite:
    case HostCall::kSync:
      return {ENOSPC, EIO};
    case HostCall::kChangeMode:
    case HostCall::kChangeOwner:
      return {EPERM, EIO};
    case HostCall::kClose:
      if (isTemporary(record.subject)) {
        return {ENOSPC, EIO};
      }
      return {EIO};
    case HostCall::kRename:
      return {EACCES, ENOSPC, EIO};
    case HostCall::kUnlink:
      return {EACCES, EIO};
  }
  return {EIO};
}

std::string errnoName(int error) {
  switch (error) {
    case EACCES:
      return "EACCES";
    case EPERM:
      return "EPERM";
    case ENOENT:
      return "ENOENT";
    case EMFILE:
      return "EMFILE";
    case ENOSPC:
      return "ENOSPC";
    case EIO:
      return "EIO";
    default:
      return std::to_string(error);
  }
}

// A missing directory (or a directory being created in that vanished) is "path not
// found"; a missing file is "file not found".
bool missesADirectory(const CallRecord& record) {
  return isDirectorySearch(record.call) ||
         (record.call == HostCall::kOpen && isTemporary(record.subject));
}

// The ErrorNumber of an errno met by the text files (configuration, header and
// display files).
std::int16_t expectedErrorNumber(int error, bool directoryPart) {
  switch (error) {
    case EIO:
      return 57;
    case ENOSPC:
      return 61;
    case EMFILE:
      return 67;
    case EACCES:
    case EPERM:
      return 70;
    case ENOENT:
      return directoryPart ? 76 : 53;
    default:
      return 0;
  }
}

// The ECode of an errno met by a guarded file service: 256 and the DOS error code.
std::int16_t expectedECode(int error, bool directoryPart) {
  switch (error) {
    case ENOENT:
      return directoryPart ? 259 : 258;
    case EMFILE:
      return 260;
    case EACCES:
    case EPERM:
      return 261;
    default:
      return 287;
  }
}

enum class Road { kComplete, kNotFound, kService, kRuntime, kUnreported };

struct Expected {
  Road road = Road::kComplete;
  // The run may also complete (a probe or a header search that failed).
  bool mayComplete = false;
  // The display file being written may lack a header file.
  bool headerMayBeMissing = false;
  // The run may also end without a report (a probe of an input file that failed
  // after the calls before it failed too).
  bool mayEndUnreported = false;
  std::string inputName;         // kNotFound
  std::int16_t eCode = 0;        // kService
  std::string context;           // kRuntime
  std::int16_t errorNumber = 0;  // kRuntime; 0: any number of a file failure
  int output = 0;                // the display file being written (0: none yet)
  int failedErrno = 0;           // the errno of the failed call
};

// Calls whose failure a sound run survives: a search for a header file in a
// directory that is not there (no match, and the file is written without that
// header) or whose working directory cannot be had, a directory on the way to a file
// that cannot be listed (it is passed through by its name, as written in the
// configuration), and a status call that says a display file is not there (a new
// one is written in its place).
bool survivable(const CleanRun& clean, long n, int error) {
  const CallRecord& record = clean.log[static_cast<std::size_t>(n - 1)];
  const std::size_t index = static_cast<std::size_t>(n - 1);
  if (record.call == HostCall::kListDirectory) {
    return resolvesAName(clean.log, index) ? error != ENOENT : error == ENOENT;
  }
  if (record.call == HostCall::kWorkingDirectory && !resolvesAName(clean.log, index)) {
    return true;
  }
  return (record.call == HostCall::kStatus || record.call == HostCall::kLinkStatus) &&
         error == ENOENT;
}

// The last host call of the phase that call `n` belongs to.
long phaseEnd(const CleanRun& clean, long n) {
  for (const PhaseMark& m : clean.marks) {
    if (m.callsBefore >= n) {
      return m.callsBefore;
    }
  }
  return static_cast<long>(clean.log.size());
}

// Whether call `n`, made while an input file is located, is the listing of one of
// the probes that count the file's matches: the two of the current directory before
// the PATH walk, and the one of the name composed from what the walk found (the last
// listing of the location). The walk's own probes lie between them.
bool isLocationProbe(const CleanRun& clean, long n) {
  if (clean.log[static_cast<std::size_t>(n - 1)].call != HostCall::kListDirectory) {
    return false;
  }
  // The location begins in the current directory: its first listing is of that one.
  std::string currentDirectory;
  int ofCurrentDirectory = 0;
  long lastListing = 0;
  for (long k = clean.phaseOf(n).callsBefore + 1; k <= phaseEnd(clean, n); ++k) {
    const CallRecord& call = clean.log[static_cast<std::size_t>(k - 1)];
    if (call.call != HostCall::kListDirectory) {
      continue;
    }
    if (currentDirectory.empty()) {
      currentDirectory = call.subject;
    }
    if (call.subject == currentDirectory && ++ofCurrentDirectory <= 2 && k == n) {
      return true;
    }
    lastListing = k;
  }
  return n == lastListing;
}

// What a sound run does when host call `n` fails with `error`; with `andLater`
// every call from `n` on fails as well.
Expected expectedOutcome(const CleanRun& clean, long n, int error, bool andLater) {
  const CallRecord& record = clean.log[static_cast<std::size_t>(n - 1)];
  const PhaseMark& phase = clean.phaseOf(n);
  const bool directoryPart = missesADirectory(record);
  const bool survived = survivable(clean, n, error);
  Expected e;
  e.mayComplete = survived && !andLater;
  e.headerMayBeMissing = e.mayComplete && isDirectorySearch(record.call) &&
                         !resolvesAName(clean.log, static_cast<std::size_t>(n - 1));
  // Once a survived call is followed by the next, failing with an errno it may not
  // really meet, any number of a file failure is right.
  const bool anyNumber = survived && andLater;
  switch (phase.kind) {
    case PhaseKind::kLocate:
      e.road = Road::kNotFound;
      e.inputName = phase.inputName;
      e.mayComplete = !andLater;
      if (error != ENOENT && !andLater && isLocationProbe(clean, n)) {
        e.road = Road::kUnreported;
        e.mayComplete = false;
      }
      e.mayEndUnreported = error != ENOENT && andLater;
      break;
    case PhaseKind::kBoard:
    case PhaseKind::kDescriptions:
      e.road = Road::kService;
      e.eCode = anyNumber ? 0 : expectedECode(error, directoryPart);
      break;
    case PhaseKind::kConfig:
      e.road = Road::kRuntime;
      e.context = "ERROR reading AREALIST.CFG";
      e.errorNumber = anyNumber ? 0 : expectedErrorNumber(error, directoryPart);
      break;
    case PhaseKind::kWrite:
      e.road = Road::kRuntime;
      e.output = phase.output;
      e.context =
          "ERROR writing " + kDisplayFiles[static_cast<std::size_t>(phase.output - 1)].dosPath;
      e.errorNumber = anyNumber ? 0 : expectedErrorNumber(error, directoryPart);
      break;
    case PhaseKind::kFlush:
      // Every display file is in place; a folder that vanished is a missing path.
      e.road = Road::kRuntime;
      e.output = static_cast<int>(kDisplayFiles.size()) + 1;
      e.context = "ERROR writing " + kDisplayFiles.back().dosPath;
      e.errorNumber = expectedErrorNumber(error, record.call == HostCall::kOpen);
      // A folder the process may not read is passed over, as is every one after it
      // that fails the same way.
      e.mayComplete = record.call == HostCall::kOpen && error == EACCES;
      break;
  }
  if (e.mayComplete && phase.kind != PhaseKind::kLocate) {
    e.road = Road::kComplete;
  }
  e.failedErrno = error;
  return e;
}

std::string rowOf(const GridTerminal& grid, int row) {
  return grid.rowText(row, 2, 78);
}

// The rows of the run-time failure report for `number` below the context row.
std::vector<std::string> runtimeRows(std::int16_t number) {
  if (number == 70) {
    return {kBlank, centred("DOS REFUSES ACCESS TO TARGET FILE - CHECK DIRECTORY"),
            centred("Program will terminate in 15 seconds - or strike any key")};
  }
  if (number > 72) {
    return {kBlank, kBlank, kBlank};
  }
  return {centred(" ++ TRACEBACK: " + std::to_string(number)),
          centred(">>PLEASE WRITE DOWN THE ERROR INFORMATION<<"),
          centred(" Program will terminate in 5 seconds - or strike any key ")};
}

bool showsRuntimeReport(const GridTerminal& grid, const Expected& e) {
  if (rowOf(grid, 20) != centred(e.context)) {
    return false;
  }
  std::vector<std::string> shown = {rowOf(grid, 21), rowOf(grid, 22), rowOf(grid, 23)};
  if (e.errorNumber != 0) {
    return shown == runtimeRows(e.errorNumber);
  }
  const std::int16_t numbers[] = {53, 57, 61, 64, 67, 70, 75, 76};
  for (std::int16_t number : numbers) {
    if (shown == runtimeRows(number)) {
      return true;
    }
  }
  return false;
}

bool showsServiceReport(const GridTerminal& grid, const Expected& e) {
  if (rowOf(grid, 21) != kBlank || rowOf(grid, 23) != kBlank || rowOf(grid, 20) != kBlank) {
    return false;
  }
  std::vector<std::int16_t> codes = {e.eCode};
  if (e.eCode == 0) {
    codes = {expectedECode(e.failedErrno, false), expectedECode(e.failedErrno, true)};
  }
  for (std::int16_t code : codes) {
    if (rowOf(grid, 22) == centred("ECode error: " + std::to_string(code) + ", Element: 2000")) {
      return true;
    }
  }
  return false;
}

bool showsNotFoundReport(const GridTerminal& grid, const std::string& name) {
  auto fromColumn3 = [](std::string text) {
    text.insert(0, " ");
    text.resize(77, ' ');
    return text;
  };
  if (rowOf(grid, 12) != fromColumn3("ERROR! " + name + " not found.  Is it in the DOS PATH?") ||
      rowOf(grid, 14) != fromColumn3("BAD LINE: ")) {
    return false;
  }
  for (int row : {11, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23}) {
    if (rowOf(grid, row) != kBlank) {
      return false;
    }
  }
  return true;
}

// Nothing below the banner: no report and no phase row.
bool showsNothingBelowTheBanner(const GridTerminal& grid) {
  for (int row = 8; row <= 23; ++row) {
    if (rowOf(grid, row) != kBlank) {
      return false;
    }
  }
  return true;
}

bool showsCompletion(const GridTerminal& grid) {
  return rowOf(grid, 16) == centred("Output files are complete");
}

// Checks one faulted run against what a sound run does; a failure message names
// the case.
void checkRun(const CleanRun& clean, BoardRun& run, int status, const Expected& e) {
  const GridTerminal& grid = run.grid;
  bool completed = status == 0 && showsCompletion(grid);
  if (completed) {
    EXPECT_TRUE(e.road == Road::kComplete || e.mayComplete) << "the run completed";
    EXPECT_TRUE(run.speaker.tones.empty());
  } else {
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(showsCompletion(grid));
    const bool unreported =
        e.road == Road::kUnreported || (e.mayEndUnreported && showsNothingBelowTheBanner(grid));
    switch (unreported ? Road::kUnreported : e.road) {
      case Road::kComplete:
        ADD_FAILURE() << "the run failed; row 20-23:\n"
                      << rowOf(grid, 20) << "\n"
                      << rowOf(grid, 21) << "\n"
                      << rowOf(grid, 22) << "\n"
                      << rowOf(grid, 23);
        break;
      case Road::kNotFound:
        EXPECT_TRUE(showsNotFoundReport(grid, e.inputName))
            << "row 12: " << grid.rowText(12) << "\nrow 22: " << grid.rowText(22);
        EXPECT_EQ(run.speaker.tones.size(), 2u);
        break;
      case Road::kService:
        EXPECT_TRUE(showsServiceReport(grid, e))
            << "expected ECode " << e.eCode << "; row 20: " << rowOf(grid, 20)
            << "\nrow 22: " << rowOf(grid, 22);
        EXPECT_TRUE(run.speaker.tones.empty());
        break;
      case Road::kRuntime:
        EXPECT_TRUE(showsRuntimeReport(grid, e))
            << "expected " << e.context << " / " << e.errorNumber << ", rows 20-23:\n"
            << rowOf(grid, 20) << "\n"
            << rowOf(grid, 21) << "\n"
            << rowOf(grid, 22) << "\n"
            << rowOf(grid, 23);
        EXPECT_EQ(run.speaker.tones.size(), 2u);
        break;
      case Road::kUnreported:
        EXPECT_TRUE(showsNothingBelowTheBanner(grid))
            << "row 12: " << grid.rowText(12) << "\nrow 20: " << grid.rowText(20)
            << "\nrow 22: " << grid.rowText(22);
        EXPECT_TRUE(run.speaker.tones.empty());
        break;
    }
  }

  // The screen is handed back: window reset, white on black, the cursor below the
  // frame, the terminal finished.
  EXPECT_TRUE(grid.finished());
  EXPECT_EQ(grid.windowTop(), 1);
  EXPECT_EQ(grid.windowBottom(), 25);
  EXPECT_EQ(grid.cursorRow(), 25);
  EXPECT_EQ(grid.cursorColumn(), 1);
  EXPECT_EQ(grid.foreground(), 7);
  EXPECT_EQ(grid.background(), 0);

  EXPECT_EQ(run.files.openHandles(), 0)
      << "still open: " << ::testing::PrintToString(run.files.openHandlePaths());
  EXPECT_TRUE(run.files.pendingTemps().empty());
  EXPECT_EQ(run.memory.releases, 1);

  // Display files: those before the one being written are complete, that one and
  // the later ones are as they were.
  std::set<std::string> expectedPaths(run.before.begin(), run.before.end());
  for (std::size_t k = 0; k < kDisplayFiles.size(); ++k) {
    const DisplayFile& file = kDisplayFiles[k];
    std::optional<std::string> now = run.files.contents(file.hostPath);
    int number = static_cast<int>(k) + 1;
    bool complete = completed || (e.output != 0 && number < e.output);
    if (complete) {
      expectedPaths.insert(file.hostPath);
      if (e.headerMayBeMissing && number == e.output) {
        EXPECT_EQ(clean.variants.at(k).count(now.value_or("")), 1u)
            << file.hostPath << " is neither complete nor complete without a header";
      } else {
        EXPECT_EQ(now, clean.contents[k]) << file.hostPath << " is not complete";
      }
    } else {
      EXPECT_EQ(now, file.old) << file.hostPath << " is not as it was";
      if (file.old.has_value()) {
        EXPECT_EQ(run.files.info(file.hostPath)->mode, file.oldMode) << file.hostPath;
      }
    }
  }
  // Nothing else is left behind; a temporary file only where the host refused to
  // remove it.
  for (const CallRecord& record : run.files.callLog()) {
    if (record.call == HostCall::kUnlink && record.error != 0) {
      expectedPaths.insert(std::filesystem::path(record.subject).lexically_normal().string());
    }
  }
  std::vector<std::string> after = run.files.allPaths();
  EXPECT_EQ(std::set<std::string>(after.begin(), after.end()), expectedPaths);
}

void walk(bool root, bool andLater) {
  const CleanRun clean(root);
  ASSERT_EQ(clean.status, 0);
  ASSERT_GT(clean.log.size(), 100u);
  for (long n = 1; n <= static_cast<long>(clean.log.size()); ++n) {
    const CallRecord& record = clean.log[static_cast<std::size_t>(n - 1)];
    for (int error : errnosOf(record)) {
      SCOPED_TRACE("call " + std::to_string(n) + " of kind " +
                   std::to_string(static_cast<int>(record.call)) + " on '" + record.subject +
                   "' failing with " + errnoName(error) + (andLater ? " from there on" : ""));
      BoardRun run(root);
      if (andLater) {
        run.files.failFromCall(n, error);
      } else {
        run.files.failCall(n, error);
      }
      int status = run.run();
      checkRun(clean, run, status, expectedOutcome(clean, n, error, andLater));
      if (::testing::Test::HasFailure()) {
        return;  // the first case that goes wrong is enough to look at
      }
    }
  }
}

TEST(FaultWalk, EachHostCallFailingAlone) {
  walk(false, false);
}

TEST(FaultWalk, EveryHostCallFromEachOneOnFailing) {
  walk(false, true);
}

// As root the replaced files get their old owner back: one more host call per file.
TEST(FaultWalk, EachHostCallFailingAloneAsRoot) {
  walk(true, false);
}

TEST(FaultWalk, EveryHostCallFromEachOneOnFailingAsRoot) {
  walk(true, true);
}

}  // namespace
}  // namespace arealist
