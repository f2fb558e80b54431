// The fault walk: a whole run on a representative board (three display files, two
// of them replacing old ones; a top header and a group header; sorted groups; the
// configuration found along PATH), failed at each host call it makes in turn, with
// each error that call can meet on a real system: first that one call alone, then
// every call from it on. For every case the run must end through exactly one failure
// report with the right text and number, exit status 1, the display files written
// before complete (with their old permission bits), the one being written and the
// later ones as they were, nothing else left behind, no handle open and the screen
// restored. The board is kept in the in-memory host, and on the real disk with the
// POSIX host, where the replacement's new files, permission bits and (when the tests
// run as root) owners are the host's own.
//
// A few calls are allowed to fail without ending the run, because the run does not
// depend on them: a search for a header file in a directory that is not there (no
// match, so the file is written without that header), the DOS current directory of
// the location (only its drive is used), the searches of the PATH walk
// while the input files are located (a failed probe is a probe that found nothing),
// a directory on the way to a file that cannot be listed (it is passed by its name),
// and, before a display file is begun, a status call or a directory on the way to it
// that says a file is not there (the display file is a new one, or an input file
// has gone: either way the display file is not an input file). A header search whose
// directory is there but cannot be listed is no such call: it ends in the report.
//
// Each display file is finished when written (its bytes start for the disk), and all
// are put in place after the last one is written, the first first. A failure while
// one is put in place is its own: the report names it, it and the files after it are
// as they were, the files before it complete. When every call from one on fails, the
// first display file that waits to be put in place meets that failure too, and it is
// the one reported, since its writing came first.
//
// Before a display file is begun, the run makes sure that it is none of the files
// the run reads or may read (the input files and the header files): a folder of them
// that cannot be listed has its files looked at by name, and a file of them that is
// not there is none to keep; but a working directory that cannot be had ends the
// run, as whether the display file is a header file is then unknown.
//
// After the last display file, the folders they were put in place in are flushed,
// once each. A failure there ends the run through the report in the context of a
// display file put in place in the folder that failed (here the first, since all of
// them are in one folder), with every display file already the new one.
//
// The probes of the current directory and of the composed name while an input file
// is located are no such calls either when their directory cannot be listed, nor is
// any search that starts from a working directory that cannot be had: the run-time
// report shows "ERROR locating" (or "ERROR writing", for a header file) and the file's
// name with the error's number (76 for a working directory that is not there).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fstream>
#include <memory>

#include "driver/driver.h"
#include "host/forwarding_file_system.h"
#include "host/grid_terminal.h"
#include "host/posix/host_files_posix.h"
#include "testing/board_fixture.h"
#include "testing/fake_console.h"
#include "testing/fake_host_files.h"
#include "testing/fakes.h"
#include "testing/fault_injecting_file_system.h"
#include "testing/screen_rows.h"

namespace arealist {
namespace {

using CallRecord = testing::FaultInjectingFileSystem::CallRecord;
using testing::centred;
using testing::FileCall;
using testing::fileCallName;
using testing::hostErrorName;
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
};

const std::vector<DisplayFile> kDisplayFiles = {
    {"C:\\WC30\\DISP\\CONFLIST.BBS", "/bbs/WC30/DISP/CONFLIST.BBS", "old colour list\r\n", 0640},
    {"C:\\WC30\\DISP\\CONFLIST.TXT", "/bbs/WC30/DISP/CONFLIST.TXT", "old plain list\r\n", 0604},
    {"C:\\WC30\\DISP\\CONFLIST.RIP", "/bbs/WC30/DISP/CONFLIST.RIP", std::nullopt, 0},
};

const char* const kTopHeader = "/bbs/NODE1/AREALIST.TOP";
const char* const kGroupHeader = "/bbs/NODE1/AREALIST.L";

// Where the board is kept: its paths are those of the in-memory host ("/bbs/...").
class BoardDisk {
 public:
  virtual ~BoardDisk() = default;
  // The host the run works on.
  virtual HostFileSystem& host() = 0;
  virtual void addDirectory(const std::string& path) = 0;
  virtual void addFile(const std::string& path, const std::string& bytes,
                       std::uint32_t mode = 0644) = 0;
  virtual std::optional<std::string> contents(const std::string& path) = 0;
  virtual std::optional<std::uint32_t> mode(const std::string& path) = 0;
  // Every path on the board, in byte order.
  virtual std::vector<std::string> allPaths() = 0;
  // The board's path of a host path.
  virtual std::string boardPath(const std::string& hostPath) = 0;
};

// The board in the in-memory host.
class MemoryDisk : public BoardDisk {
 public:
  MemoryDisk() {
    files_.setEnvironment("AREALIST_DRIVE_C", "/bbs");
    files_.setEnvironment("PATH", "C:\\DOS;C:\\WC30");
    files_.addDirectory("/bbs/NODE1");
    files_.setWorkingDirectory("/bbs/NODE1");
  }
  HostFileSystem& host() override { return files_; }
  void addDirectory(const std::string& path) override { files_.addDirectory(path); }
  void addFile(const std::string& path, const std::string& bytes, std::uint32_t mode) override {
    files_.addFile(path, bytes, mode);
  }
  std::optional<std::string> contents(const std::string& path) override {
    return files_.contents(path);
  }
  std::optional<std::uint32_t> mode(const std::string& path) override {
    std::optional<testing::FakeFileSystem::Entry> entry = files_.info(path);
    return entry.has_value() ? std::optional<std::uint32_t>(entry->mode) : std::nullopt;
  }
  std::vector<std::string> allPaths() override { return files_.allPaths(); }
  std::string boardPath(const std::string& hostPath) override { return hostPath; }

 private:
  testing::FakeFileSystem files_;
};

// The board in a scratch folder of the real disk, on the POSIX host: the folder
// stands for "/", its environment and working directory are the board's own.
class RealDisk : public BoardDisk {
 public:
  RealDisk() : host_(posix_, scratch_.path().string()) {}
  HostFileSystem& host() override { return host_; }
  void addDirectory(const std::string& path) override {
    std::filesystem::create_directories(real(path));
  }
  void addFile(const std::string& path, const std::string& bytes, std::uint32_t mode) override {
    std::filesystem::create_directories(real(path).parent_path());
    std::ofstream(real(path), std::ios::binary) << bytes;
    std::filesystem::permissions(real(path), std::filesystem::perms(mode));
  }
  std::optional<std::string> contents(const std::string& path) override {
    return testing::fixture::readFixtureFile(real(path));
  }
  std::optional<std::uint32_t> mode(const std::string& path) override {
    std::error_code error;
    auto status = std::filesystem::status(real(path), error);
    if (error) {
      return std::nullopt;
    }
    return static_cast<std::uint32_t>(status.permissions());
  }
  std::vector<std::string> allPaths() override {
    std::vector<std::string> paths = {"/"};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch_.path())) {
      paths.push_back(boardPath(entry.path().string()));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  std::string boardPath(const std::string& hostPath) override {
    return hostPath.substr(scratch_.path().string().size());
  }

 private:
  std::filesystem::path real(const std::string& path) { return scratch_.path().string() + path; }

  class BoardHost : public ForwardingFileSystem {
   public:
    BoardHost(HostFileSystem& host, std::string root)
        : ForwardingFileSystem(host), root_(std::move(root)) {}
    std::optional<std::string> environment(const std::string& name) override {
      if (name == "AREALIST_DRIVE_C") {
        return root_ + "/bbs";
      }
      if (name == "PATH") {
        return "C:\\DOS;C:\\WC30";
      }
      return std::nullopt;
    }
    HostValue<std::string> workingDirectory() override {
      return HostValue<std::string>{root_ + "/bbs/NODE1"};
    }

   private:
    std::string root_;
  };

  testing::fixture::ScratchDirectory scratch_{"arealist-fault-walk"};
  PosixFileSystem posix_;
  BoardHost host_;
};

enum class DiskKind { kMemory, kReal };

// The board: drive C is /bbs, the run starts in C:\NODE1 (where the header files
// are) and finds its input files in C:\WC30 along PATH.
std::unique_ptr<BoardDisk> buildBoard(DiskKind kind, const std::vector<std::string>& leftOut) {
  std::unique_ptr<BoardDisk> disk;
  if (kind == DiskKind::kMemory) {
    disk = std::make_unique<MemoryDisk>();
  } else {
    disk = std::make_unique<RealDisk>();
  }
  disk->addDirectory("/bbs/WC30/DISP");
  disk->addDirectory("/bbs/NODE1");
  auto add = [&](const std::string& path, const std::string& bytes, std::uint32_t mode = 0644) {
    if (std::find(leftOut.begin(), leftOut.end(), path) == leftOut.end()) {
      disk->addFile(path, bytes, mode);
    }
  };
  add("/bbs/WC30/AREALIST.CFG", kConfiguration);
  add("/bbs/WC30/MAKEWILD.DAT",
      testing::fixture::boardConfigBytes(testing::fixture::BoardConfigFile("Harbour Lights", 19)));
  add("/bbs/WC30/CONFDESC.DAT",
      testing::fixture::conferenceDescBytes(testing::fixture::ConferenceDescFile::numbered(20)));
  add(kTopHeader, "@0E@Welcome to the @0F@Harbour@0E@\r\n\r\n");
  add(kGroupHeader, "Conferences of our own town\r\n");
  for (const DisplayFile& file : kDisplayFiles) {
    if (file.old.has_value()) {
      add(file.hostPath, *file.old, file.oldMode);
    }
  }
  return disk;
}

enum class PhaseKind { kLocate, kBoard, kConfig, kDescriptions, kWrite, kPutInPlace, kFlush };

// A phase of the run and the number of host calls made before it began.
struct PhaseMark {
  long callsBefore;
  PhaseKind kind;
  std::string inputName;  // the file being located
  int output = 0;         // the display file being written or put in place, from 1
};

// The real phases, each noting where it begins in the host's call count.
Phases markedPhases(std::vector<PhaseMark>& marks, testing::FaultInjectingFileSystem& files) {
  Phases phases;
  auto mark = [&marks, &files](PhaseKind kind, std::string name = {}, int output = 0) {
    marks.push_back(PhaseMark{files.calls(), kind, std::move(name), output});
  };
  phases.locateInputFile = [mark](RunState& s, const std::string& name) {
    mark(PhaseKind::kLocate, name);
    return locatePhase(s, name);
  };
  phases.readInputFile = [mark](const ReadingPhase& phase, ReadingParts& parts) {
    mark(phase.file == InputFile::kBoard           ? PhaseKind::kBoard
         : phase.file == InputFile::kConfiguration ? PhaseKind::kConfig
                                                   : PhaseKind::kDescriptions);
    phase.work(parts);
  };
  phases.writeDisplayFile = [mark](RunState& s) {
    mark(PhaseKind::kWrite, {}, s.CurrentOutput);
    displayFilePhase(s);
  };
  phases.putDisplayFileInPlace = [mark](RunState& s) {
    mark(PhaseKind::kPutInPlace, {}, s.OutputsInPlace + 1);
    displayInPlacePhase(s);
  };
  phases.flushDisplayFolders = [mark](RunState& s) {
    mark(PhaseKind::kFlush);
    displayFoldersPhase(s);
  };
  return phases;
}

struct BoardRun : testing::FakeConsole {
  explicit BoardRun(DiskKind kind, const std::vector<std::string>& leftOut = {})
      : FakeConsoleOf(25, kColour),
        disk(buildBoard(kind, leftOut)),
        files(disk->host()),
        before(disk->allPaths()) {
    clock.step = 0.01;
  }
  int run() { return runProgram(platformOn(files), markedPhases(marks, files)); }

  GridTerminal& grid = terminal;
  std::unique_ptr<BoardDisk> disk;
  testing::FaultInjectingFileSystem files;
  std::vector<PhaseMark> marks;
  std::vector<std::string> before;
};

// The display files of a clean run, and of clean runs without one of the header
// files (what a file looks like when the search for that header fails).
struct CleanRun {
  explicit CleanRun(DiskKind kind) {
    BoardRun run(kind);
    status = run.run();
    log = run.files.callLog();
    marks = run.marks;
    contents = displayContents(*run.disk);
    for (const char* header : {kTopHeader, kGroupHeader}) {
      BoardRun without(kind, {header});
      without.run();
      std::vector<std::string> variant = displayContents(*without.disk);
      for (std::size_t k = 0; k < variant.size(); ++k) {
        variants[k].insert(variant[k]);
      }
    }
    for (std::size_t k = 0; k < contents.size(); ++k) {
      variants[k].insert(contents[k]);
    }
  }
  static std::vector<std::string> displayContents(BoardDisk& disk) {
    std::vector<std::string> texts;
    for (const DisplayFile& file : kDisplayFiles) {
      texts.push_back(disk.contents(file.hostPath).value_or("<missing>"));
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

bool isDirectorySearch(FileCall call) {
  return call == FileCall::kWorkingDirectory || call == FileCall::kListDirectory;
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
    if (previous.call == FileCall::kListDirectory && previous.subject == ancestor) {
      ancestor = parentOf(ancestor);
      --first;
    } else if (previous.call == FileCall::kWorkingDirectory) {
      --first;
      break;
    } else {
      break;
    }
  }
  return index >= first;
}

// The errors a host call can meet on a real system.
std::vector<HostError> errorsOf(const CallRecord& record) {
  return testing::errorsOfRealHosts(record.call);
}

// The ErrorNumber of an error met by the text files (configuration, header and
// display files); a missing entry met while a name is resolved is a missing directory.
std::int16_t expectedErrorNumber(HostError error, bool directoryPart) {
  switch (error) {
    case HostError::kIoError:
      return 57;
    case HostError::kDiskFull:
      return 61;
    case HostError::kTooManyOpenFiles:
      return 67;
    case HostError::kAccessDenied:
      return 70;
    case HostError::kNotFound:
      return directoryPart ? 76 : 53;
    case HostError::kPathNotFound:
      return 76;
    default:
      return 0;
  }
}

// The ECode of an error met by a guarded file service: 256 and the DOS error code.
std::int16_t expectedECode(HostError error, bool directoryPart) {
  switch (error) {
    case HostError::kNotFound:
      return directoryPart ? 259 : 258;
    case HostError::kPathNotFound:
      return 259;
    case HostError::kTooManyOpenFiles:
      return 260;
    case HostError::kAccessDenied:
      return 261;
    default:
      return 287;
  }
}

enum class Road { kComplete, kNotFound, kService, kRuntime };

struct Expected {
  Road road = Road::kComplete;
  // The run may also complete (a probe or a header search that failed).
  bool mayComplete = false;
  // The display file being written may lack a header file.
  bool headerMayBeMissing = false;
  // The run may also end in the run-time report (a probe of an input file that
  // failed after the calls before it failed too).
  bool mayEndInRuntime = false;
  std::string inputName;         // kNotFound
  std::int16_t eCode = 0;        // kService
  std::string context;           // kRuntime (and mayEndInRuntime)
  std::int16_t errorNumber = 0;  // kRuntime; 0: any number of a file failure
  int output = 0;                // the display file being written (0: none yet)
  // The error of the failed call.
  HostError failedError = HostError::kNone;
};

bool namesADisplayFile(const std::string& subject) {
  return std::any_of(kDisplayFiles.begin(), kDisplayFiles.end(),
                     [&](const DisplayFile& file) { return subject.ends_with(file.hostPath); });
}

// Whether call `n`, made while a display file is written, is one of the checks that
// the display file is no input file: a status call (of the display file or of an
// input file), or a listing that resolves the name of an input file for one.
bool checksAnIdentity(const CleanRun& clean, long n) {
  if (clean.phaseOf(n).kind != PhaseKind::kWrite) {
    return false;
  }
  const std::size_t index = static_cast<std::size_t>(n - 1);
  if (clean.log[index].call == FileCall::kLookUp) {
    return true;
  }
  std::size_t next = index;
  while (next < clean.log.size() && clean.log[next].call == FileCall::kListDirectory) {
    ++next;
  }
  return clean.log[index].call == FileCall::kListDirectory && next < clean.log.size() &&
         clean.log[next].call == FileCall::kLookUp && !namesADisplayFile(clean.log[next].subject) &&
         resolvesAName(clean.log, index);
}

// Whether call `index` (from 0) asks for the working directory to start a search or
// a name from it: the listing of the current directory follows. The DOS current
// directory of the location asks for it alone, and the location never looks at it.
bool startsFromTheWorkingDirectory(const std::vector<CallRecord>& log, std::size_t index) {
  return log[index].call == FileCall::kWorkingDirectory && index + 1 < log.size() &&
         log[index + 1].call == FileCall::kListDirectory;
}

// Whether call `n` is one of the check that the display file being written, found to
// be there, is none of the files the run reads: made after the status call of the
// display file and before its replacement begins (the working directory that the
// header files' names start from, the listings of the folders of the input and
// header files, the status calls of their files).
bool checksTheKeptFiles(const CleanRun& clean, long n) {
  if (clean.phaseOf(n).kind != PhaseKind::kWrite) {
    return false;
  }
  for (std::size_t index = static_cast<std::size_t>(n - 1); index > 0; --index) {
    const CallRecord& before = clean.log[index - 1];
    if (before.call == FileCall::kBeginReplacement || before.call == FileCall::kCommitReplacement) {
      return false;
    }
    if (before.call == FileCall::kLookUp && namesADisplayFile(before.subject)) {
      return true;
    }
  }
  return false;
}

// Calls whose failure a sound run survives: a search for a header file in a
// directory that is not there (no match, and the file is written without that
// header), a directory on the way to a file that may be searched but not listed (it
// is passed through by its name, as written in the configuration), a check that finds no file
// where the display file or an input file would be, and a working directory that no
// search starts from. A working directory that a search starts from and that cannot be
// had is no such call: whether the file is there is unknown, and the run ends in the
// report.
bool survivable(const CleanRun& clean, long n, HostError error) {
  const CallRecord& record = clean.log[static_cast<std::size_t>(n - 1)];
  const std::size_t index = static_cast<std::size_t>(n - 1);
  if (error == HostError::kNotFound && checksAnIdentity(clean, n)) {
    return true;
  }
  if (checksTheKeptFiles(clean, n)) {
    // A folder of them that may be searched but not listed has its files looked at by
    // name, and a file of them that is not there is none to keep; a folder that cannot
    // be listed for another reason, or a working directory that cannot be had, leaves
    // unknown which files they are, and the run ends in the report.
    return (record.call == FileCall::kListDirectory && error == HostError::kAccessDenied) ||
           (error == HostError::kNotFound && record.call != FileCall::kWorkingDirectory);
  }
  if (record.call == FileCall::kListDirectory) {
    return resolvesAName(clean.log, index) ? error == HostError::kAccessDenied
                                           : error == HostError::kNotFound;
  }
  return record.call == FileCall::kWorkingDirectory &&
         !startsFromTheWorkingDirectory(clean.log, index);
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
  if (clean.log[static_cast<std::size_t>(n - 1)].call != FileCall::kListDirectory) {
    return false;
  }
  // The location begins in the current directory: its first listing is of that one.
  std::string currentDirectory;
  int ofCurrentDirectory = 0;
  long lastListing = 0;
  for (long k = clean.phaseOf(n).callsBefore + 1; k <= phaseEnd(clean, n); ++k) {
    const CallRecord& call = clean.log[static_cast<std::size_t>(k - 1)];
    if (call.call != FileCall::kListDirectory) {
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

// Whether call `n` lists a folder on the way to the folder of a location probe: the
// listings of its ancestors, one after another, just before the probe's own.
bool listsTheWayToAProbe(const CleanRun& clean, long n) {
  const std::size_t index = static_cast<std::size_t>(n - 1);
  std::size_t probe = index;
  while (probe + 1 < clean.log.size() && clean.log[probe + 1].call == FileCall::kListDirectory &&
         parentOf(clean.log[probe + 1].subject) == clean.log[probe].subject) {
    ++probe;
  }
  return probe != index && clean.log[index].call == FileCall::kListDirectory &&
         isLocationProbe(clean, static_cast<long>(probe) + 1);
}

// Whether a probe of the current directory asks for the working directory at call `n`
// or later while the same input file is located.
bool probeOfTheWorkingDirectoryFrom(const CleanRun& clean, long n) {
  for (long k = n; k < phaseEnd(clean, n); ++k) {
    if (clean.log[static_cast<std::size_t>(k - 1)].call == FileCall::kWorkingDirectory &&
        isLocationProbe(clean, k + 1)) {
      return true;
    }
  }
  return false;
}

// What a sound run does when host call `n` fails with `error`; with `andLater`
// every call from `n` on fails as well.
Expected expectedOutcome(const CleanRun& clean, long n, HostError error, bool andLater) {
  const CallRecord& record = clean.log[static_cast<std::size_t>(n - 1)];
  const PhaseMark& phase = clean.phaseOf(n);
  // A missing entry met while a name is resolved is a missing directory.
  const bool directoryPart = isDirectorySearch(record.call);
  const bool survived = survivable(clean, n, error);
  Expected e;
  e.mayComplete = survived && !andLater;
  e.headerMayBeMissing = e.mayComplete && isDirectorySearch(record.call) &&
                         !resolvesAName(clean.log, static_cast<std::size_t>(n - 1));
  // Once a survived call is followed by the next, failing with an error it may not
  // really meet, any number of a file failure is right.
  const bool anyNumber = survived && andLater;
  switch (phase.kind) {
    case PhaseKind::kLocate:
      e.road = Road::kNotFound;
      e.inputName = phase.inputName;
      e.mayComplete = !andLater;
      e.context = "ERROR locating " + phase.inputName;
      e.errorNumber = expectedErrorNumber(error, directoryPart);
      if (error != HostError::kNotFound && !andLater && isLocationProbe(clean, n)) {
        e.road = Road::kRuntime;
        e.mayComplete = false;
      }
      // A folder on the way to a probe's that cannot be listed, unless only refused:
      // which entry the name stands for is unknown.
      if (error != HostError::kNotFound && error != HostError::kAccessDenied && !andLater &&
          listsTheWayToAProbe(clean, n)) {
        e.road = Road::kRuntime;
        e.mayComplete = false;
      }
      // The working directory of a probe of the current directory: whatever keeps it
      // from being had leaves unknown whether the file is there.
      if (record.call == FileCall::kWorkingDirectory && isLocationProbe(clean, n + 1)) {
        e.road = Road::kRuntime;
        e.mayComplete = false;
      }
      e.mayEndInRuntime =
          andLater && (error != HostError::kNotFound || probeOfTheWorkingDirectoryFrom(clean, n));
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
    case PhaseKind::kPutInPlace:
      // The display file written before: its failure is its own.
      e.road = Road::kRuntime;
      e.output = phase.output;
      e.context =
          "ERROR writing " + kDisplayFiles[static_cast<std::size_t>(phase.output - 1)].dosPath;
      e.errorNumber = expectedErrorNumber(error, false);
      break;
    case PhaseKind::kFlush:
      // Every display file is in place; a folder that vanished is a missing path.
      e.road = Road::kRuntime;
      e.output = static_cast<int>(kDisplayFiles.size()) + 1;
      e.context = "ERROR writing " + kDisplayFiles.front().dosPath;
      e.errorNumber = expectedErrorNumber(error, false);
      break;
  }
  if (e.mayComplete && phase.kind != PhaseKind::kLocate) {
    e.road = Road::kComplete;
  }
  e.failedError = error;
  if (andLater) {
    // A display file written before the one that failed, still waiting to be put in
    // place, fails as it is put in place; its failure is the one reported.
    for (const PhaseMark& m : clean.marks) {
      if (m.kind == PhaseKind::kPutInPlace && m.callsBefore >= n && e.output != 0 &&
          m.output < e.output) {
        return expectedOutcome(clean, m.callsBefore + 1, error, false);
      }
    }
  }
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
    codes = {expectedECode(e.failedError, false), expectedECode(e.failedError, true)};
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
    const bool runtime =
        e.road == Road::kRuntime || (e.mayEndInRuntime && showsRuntimeReport(grid, e));
    switch (runtime ? Road::kRuntime : e.road) {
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
  EXPECT_EQ(run.memory.releases, 1);

  // Display files: those before the one being written are complete, with the old
  // file's bits when they replaced one; that one and the later ones are as they were.
  std::set<std::string> expectedPaths(run.before.begin(), run.before.end());
  for (std::size_t k = 0; k < kDisplayFiles.size(); ++k) {
    const DisplayFile& file = kDisplayFiles[k];
    std::optional<std::string> now = run.disk->contents(file.hostPath);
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
    }
    if (file.old.has_value()) {
      EXPECT_EQ(run.disk->mode(file.hostPath), file.oldMode) << file.hostPath;
    }
  }
  // Nothing else is left behind.
  std::vector<std::string> after = run.disk->allPaths();
  EXPECT_EQ(std::set<std::string>(after.begin(), after.end()), expectedPaths);
}

void walk(DiskKind kind, bool andLater) {
  const CleanRun clean(kind);
  ASSERT_EQ(clean.status, 0);
  ASSERT_GT(clean.log.size(), 100u);
  for (long n = 1; n <= static_cast<long>(clean.log.size()); ++n) {
    const CallRecord& record = clean.log[static_cast<std::size_t>(n - 1)];
    for (HostError error : errorsOf(record)) {
      SCOPED_TRACE("call " + std::to_string(n) + " (" + fileCallName(record.call) + ") on '" +
                   record.subject + "' failing with " + hostErrorName(error) +
                   (andLater ? " from there on" : ""));
      BoardRun run(kind);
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
  walk(DiskKind::kMemory, false);
}

TEST(FaultWalk, EveryHostCallFromEachOneOnFailing) {
  walk(DiskKind::kMemory, true);
}

// The same board on the real disk: the POSIX host's own replacement (new file beside
// the old, the old file's bits and, as root, its owner, the flush and the rename)
// under every fault, and the new files it leaves nowhere.
TEST(FaultWalk, EachHostCallFailingAloneOnTheRealDisk) {
  walk(DiskKind::kReal, false);
}

TEST(FaultWalk, EveryHostCallFromEachOneOnFailingOnTheRealDisk) {
  walk(DiskKind::kReal, true);
}

}  // namespace
}  // namespace arealist
