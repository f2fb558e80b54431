// A whole run on the real disk through the POSIX host: the board of a whole-board
// input (fuzz_board.h) is written into a scratch folder (under /dev/shm where there
// is one), which stands for the root of every drive, and removed again after each
// input. Four control bytes come first (run_rules.h); the fourth's bits 1-3 are this
// target's own: bit 1, the host keeps the listings of folders that have not changed
// (as it does for folders some seconds old), bit 2, a new file of a killed run of this
// program lies in the display folder, bit 3, the older CONFLIST.BBS may not be
// written (no write bit).
//
// Every path the host is asked for must lie inside the scratch folder (a name that
// led out of its drive's folder would end the target), and every drive letter is
// bound to a folder of its own there, so that nothing outside is ever touched.
//
// The rules:
// - the real host does what the in-memory host does: the same exit status, the same
//   files with the same bytes, no new file of its own left;
// - the check on the real disk changes no file, and reports an error exactly when the
//   run fails;
// - a new file of a killed run in a folder the run puts a display file in is gone;
// - a run with a fault keeps the rules of requireFaultRules (run_rules.h).
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "driver/check_run.h"
#include "fuzz_board.h"
#include "fuzz_target.h"
#include "host/forwarding_file_system.h"
#include "host/new_file_names.h"
#include "host/posix/host_files_posix.h"
#include "host/simulated_memory_pool.h"
#include "run_rules.h"
#include "testing/board_fixture.h"
#include "testing/fault_injecting_file_system.h"

namespace {

namespace fs = std::filesystem;
using arealist::HostError;
using arealist::HostValue;
using arealist::fuzz::BoardFiles;
using arealist::fuzz::require;
using arealist::fuzz::RunOutcome;
using arealist::fuzz::TreeState;
using arealist::testing::FakeFileSystem;
using arealist::testing::FaultInjectingFileSystem;

constexpr std::uint8_t kKeepListings = 2;
constexpr std::uint8_t kLeftover = 4;
constexpr std::uint8_t kReadOnlyList = 8;

const fs::path& scratch() {
  static const arealist::testing::fixture::ScratchDirectory directory(
      "arealist-posix-fuzz", arealist::fuzz::scratchBase());
  return directory.path();
}

// The board's folder tree on the disk, as the in-memory host of addBoard has it.
class DiskBoard {
 public:
  DiskBoard(const BoardFiles& board, std::uint8_t conditions) : root_((scratch() / "r").string()) {
    fs::remove_all(root_);
    fs::create_directories(root_ + "/bbs/WC30/BIN");
    fs::create_directories(root_ + "/bbs/WC30/DISP");
    add("CONFLIST.BBS", "the list of the night before\r\n",
        (conditions & kReadOnlyList) != 0 ? 0444 : 0640);
    addIfPresent("AREALIST.CFG", board.config);
    addIfPresent("MAKEWILD.DAT", board.boardConfig);
    addIfPresent("CONFDESC.DAT", board.descriptions);
    for (const arealist::fuzz::HeaderFile& header : board.headers) {
      add("AREALIST." + header.extension, header.bytes, 0644);
    }
    if ((conditions & kLeftover) != 0) {
      // Left by a killed run: no process holds its lock.
      leftover_ = root_ + "/bbs/WC30/DISP/" + arealist::newFileName(arealist::NewFileRandom{});
      std::ofstream(leftover_) << "half a list";
    }
  }
  ~DiskBoard() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  DiskBoard(const DiskBoard&) = delete;
  DiskBoard& operator=(const DiskBoard&) = delete;

  const std::string& root() const { return root_; }
  const std::string& leftover() const { return leftover_; }

  // Every entry below the root, by its host path; the new file of a killed run left
  // out (it is the sweep's to remove), every other new file of this program a fault.
  TreeState state() const {
    TreeState tree;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      const std::string path = entry.path().string();
      if (path == leftover_) {
        continue;
      }
      require(!entry.path().filename().string().starts_with(arealist::kNewFilePrefix),
              "no new file of a replacement is left", path);
      struct stat st {};
      require(::lstat(path.c_str(), &st) == 0, "an entry of the board can be looked at", path);
      arealist::fuzz::EntryState state;
      state.mode = st.st_mode & 07777;
      if (S_ISDIR(st.st_mode)) {
        state.kind = arealist::EntryKind::kDirectory;
      } else if (S_ISREG(st.st_mode)) {
        state.bytes = read(path);
      } else {
        state.kind = arealist::EntryKind::kOther;
      }
      tree[path] = state;
    }
    return tree;
  }

  static std::string read(const std::string& path) {
    return arealist::testing::fixture::readFixtureFile(path).value_or("");
  }

 private:
  void add(const std::string& name, const std::string& bytes, unsigned mode) {
    const std::string path = root_ + "/bbs/WC30/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    fs::permissions(path, static_cast<fs::perms>(mode));
  }
  void addIfPresent(const std::string& name, const std::optional<std::string>& bytes) {
    if (bytes) {
      add(name, *bytes, 0644);
    }
  }

  std::string root_;
  std::string leftover_;
};

// The POSIX host with the board's environment and working directory, refusing to go
// anywhere outside the board.
class JailedHost : public arealist::ForwardingFileSystem {
 public:
  JailedHost(arealist::HostFileSystem& host, std::string root)
      : ForwardingFileSystem(host), root_(std::move(root)) {}

  std::optional<std::string> environment(const std::string& name) override {
    return arealist::fuzz::boardEnvironment(name, root_, true);
  }
  HostValue<std::string> workingDirectory() override {
    return HostValue<std::string>{root_ + arealist::fuzz::kBoardDirectory};
  }
  HostValue<std::vector<std::string>> listDirectory(const std::string& path) override {
    return target().listDirectory(inside(path));
  }
  HostValue<arealist::EntryInfo> lookUp(const std::string& path) override {
    return target().lookUp(inside(path));
  }
  HostValue<arealist::FileHandle> open(const std::string& path, arealist::FileAccess access,
                                       arealist::FileSharing sharing) override {
    return target().open(inside(path), access, sharing);
  }
  HostValue<arealist::FileHandle> beginReplacement(const std::string& path) override {
    return target().beginReplacement(inside(path));
  }
  arealist::HostResult checkReplacement(const std::string& path) override {
    return target().checkReplacement(inside(path));
  }

 private:
  // Every drive is a folder below the root, and a name never leaves its drive.
  const std::string& inside(const std::string& path) const {
    const bool below = path == root_ || path.starts_with(root_ + "/");
    const bool stepsOut = path.find("/../") != std::string::npos || path.ends_with("/..") ||
                          path.find("/./") != std::string::npos;
    require(below && !stepsOut, "no path leads out of the board's drives", path);
    return path;
  }

  std::string root_;
};

// A tree's entries and bytes by their host paths, not their permission bits (the
// in-memory host gives a new file 0666, the disk what the umask leaves): the
// in-memory one with `prefix` before its paths and without its root, which stands for
// the disk's scratch folder.
std::map<std::string, std::pair<arealist::EntryKind, std::string>> contentsOf(
    const TreeState& tree, const std::string& prefix = {}) {
  std::map<std::string, std::pair<arealist::EntryKind, std::string>> contents;
  for (const auto& [path, entry] : tree) {
    if (path != "/") {
      contents[prefix + path] = {entry.kind, entry.bytes};
    }
  }
  return contents;
}

// A component too long for the disk's file system, which the in-memory host takes.
bool holdsOverlongName(const RunOutcome& run) {
  for (const arealist::OutputSpec& output : run.outputs) {
    std::size_t length = 0;
    for (char c : output.path) {
      length = c == '\\' ? 0 : length + 1;
      if (length > 255) {
        return true;
      }
    }
  }
  return false;
}

struct DiskRun {
  RunOutcome outcome;
  TreeState before;
  TreeState after;
  long calls = 0;
  arealist::fuzz::WrittenVersions written;
  bool leftoverGone = false;
  std::vector<arealist::fuzz::DisplayFile> displayFiles;
};

DiskRun runOnDisk(const BoardFiles& board, std::uint8_t conditions) {
  DiskBoard disk(board, conditions);
  DiskRun run;
  run.before = disk.state();
  arealist::PosixFileSystem posix((conditions & kKeepListings) != 0 ? 0 : 2);
  JailedHost jailed(posix, disk.root());

  std::ostringstream out;
  int check = 0;
  {
    // The memory of a process of its own, as the program's --check has it.
    arealist::SimulatedMemoryPool memory;
    check = arealist::runCheck(jailed, memory, out);
  }
  require(disk.state() == run.before, "the check changes no file");
  require(disk.leftover().empty() || fs::exists(disk.leftover()),
          "the check leaves the new files of killed runs to the run");

  arealist::fuzz::CommitRecorder recorder(jailed, &DiskBoard::read);
  FaultInjectingFileSystem counted(recorder);
  run.outcome = arealist::fuzz::runProgramOn(counted);
  require(counted.openHandles() == 0, "every handle is closed and no replacement is left begun");
  run.calls = counted.calls();
  run.after = disk.state();
  run.written = recorder.written;
  run.displayFiles = arealist::fuzz::displayFilesOf(run.outcome, jailed);
  run.leftoverGone = !disk.leftover().empty() && !fs::exists(disk.leftover());

  require((check == arealist::kCheckFailed) == (run.outcome.status == 1),
          "the check reports an error exactly when the run fails", [&] {
            return "the check (exit status " + std::to_string(check) + "):\n" + out.str() +
                   "the run (exit status " + std::to_string(run.outcome.status) +
                   "): " + run.outcome.failureReason;
          });
  arealist::fuzz::requireOnlyDisplayFilesChanged(run.before, run.after, run.displayFiles);
  if (!disk.leftover().empty()) {
    const std::string folder = fs::path(disk.leftover()).parent_path().string();
    for (const auto& [path, versions] : run.written) {
      require(fs::path(path).parent_path().string() != folder || run.leftoverGone,
              "a run that puts a file in a folder first removes the new files of killed runs");
    }
  }
  return run;
}

void checkFaultedRun(const BoardFiles& board, std::uint8_t conditions,
                     const arealist::fuzz::Fault& fault, const DiskRun& withoutFault) {
  DiskBoard disk(board, conditions);
  arealist::PosixFileSystem posix((conditions & kKeepListings) != 0 ? 0 : 2);
  JailedHost jailed(posix, disk.root());
  FaultInjectingFileSystem faulty(jailed);
  const long n = arealist::fuzz::injectFault(faulty, fault, withoutFault.calls);
  const RunOutcome outcome = arealist::fuzz::runProgramOn(faulty);
  require(faulty.openHandles() == 0,
          "a run with a fault closes every handle and leaves no replacement begun");
  arealist::fuzz::requireFaultRules({faulty, n, fault, outcome, disk.state()},
                                    {withoutFault.outcome, withoutFault.before, withoutFault.after,
                                     withoutFault.written, withoutFault.displayFiles});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using arealist::fuzz::kFaultControlBytes;
  if (size < kFaultControlBytes) {
    return 0;
  }
  const arealist::fuzz::Fault fault = arealist::fuzz::faultFrom(data);
  const std::uint8_t conditions = data[3];
  const BoardFiles board = arealist::fuzz::wholeBoardFromInput(std::string_view(
      reinterpret_cast<const char*>(data) + kFaultControlBytes, size - kFaultControlBytes));

  FakeFileSystem memory;
  arealist::fuzz::addBoard(memory, board, true);
  if ((conditions & kReadOnlyList) != 0) {
    const std::string list = std::string(arealist::fuzz::kBoardDirectory) + "/CONFLIST.BBS";
    memory.addFile(list, *memory.contents(list), 0444);
  }
  const RunOutcome inMemory = arealist::fuzz::runProgramOn(memory);

  const DiskRun onDisk = runOnDisk(board, conditions);
  const std::string root = (scratch() / "r").string();
  if (!holdsOverlongName(inMemory)) {
    require(onDisk.outcome.status == inMemory.status,
            "the run on the disk ends as the run in memory", [&] {
              return "on the disk: " + onDisk.outcome.failureReason +
                     "; in memory: " + inMemory.failureReason;
            });
    require(contentsOf(arealist::fuzz::treeState(memory), root) == contentsOf(onDisk.after),
            "the run on the disk leaves the files the run in memory leaves");
  }
  if (fault.call != arealist::fuzz::kNoFault) {
    checkFaultedRun(board, conditions, fault, onDisk);
  }
  return 0;
}
