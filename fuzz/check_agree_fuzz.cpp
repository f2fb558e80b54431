// The check and the run on the same board must agree: `arealist --check` reports an
// error (exit status 1) exactly when the run fails, and the check changes no file.
//
// The board is a whole-board input (fuzz_board.h) after four control bytes that give
// it the conditions a run meets on a real board. The first byte's bits:
//   0  the older CONFLIST.BBS may not be written (no write bit: the DOS read-only
//      attribute)
//   1  the display folder DISP takes no new file
//   2  there is no display folder DISP
//   3  a folder stands where DISP\CONFLIST.TXT would be (when there is a DISP)
//   4  the board's folder takes no new file
//   5  the header files may not be read
//   6  MAKEWILD.DAT may not be read
//   7  CONFDESC.DAT may not be read
// The other three choose a file or folder of the board (0: none; n: the n-th of the
// board's paths in byte order, modulo their number), a kind of call on it (looking
// it up, listing it, opening it, reading it, replacing it) and an error (modulo the
// host errors) that every such call on it meets, as a disk does that has gone bad
// there or a file system that refuses to change a file.
#include <sstream>
#include <string>
#include <string_view>

#include "driver/check_run.h"
#include "fuzz_board.h"
#include "fuzz_target.h"
#include "host/simulated_memory_pool.h"
#include "run_rules.h"
#include "testing/fault_injecting_file_system.h"

namespace {

using arealist::HostError;
using arealist::fuzz::require;
using arealist::testing::FakeFileSystem;

constexpr std::size_t kControlBytes = 4;

void applyConditions(FakeFileSystem& files, std::uint8_t bits) {
  const std::string board = arealist::fuzz::kBoardDirectory;
  if ((bits & 1) != 0) {
    files.addFile(board + "/CONFLIST.BBS", *files.contents(board + "/CONFLIST.BBS"), 0444);
  }
  if ((bits & 4) != 0) {
    files.removeEntry(board + "/DISP");
  } else if ((bits & 2) != 0) {
    files.addDirectory(board + "/DISP", 0555);
  }
  if ((bits & 8) != 0 && (bits & 4) == 0) {
    files.addDirectory(board + "/DISP/CONFLIST.TXT");
  }
  if ((bits & 16) != 0) {
    files.addDirectory(board, 0555);
  }
  for (const std::string& path : files.allPaths()) {
    const bool header = path.starts_with(board + "/AREALIST.") && path != board + "/AREALIST.CFG";
    const bool unreadable = (header && (bits & 32) != 0) ||
                            (path == board + "/MAKEWILD.DAT" && (bits & 64) != 0) ||
                            (path == board + "/CONFDESC.DAT" && (bits & 128) != 0);
    if (unreadable) {
      files.addFile(path, *files.contents(path), 0200);
    }
  }
}

// A file or folder gone bad for one kind of call: every such call on it meets the
// error, in the check and in the run alike.
void addPathFault(arealist::testing::FaultInjectingFileSystem& host, const FakeFileSystem& files,
                  const std::uint8_t* control) {
  using arealist::testing::FileCall;
  if (control[0] == 0) {
    return;
  }
  const std::vector<std::string> paths = files.allPaths();
  const std::string& path = paths[(control[0] - 1u) % paths.size()];
  const HostError error = arealist::fuzz::hostErrorFrom(control[2]);
  switch (control[1] % 5) {
    case 0:
      host.failOperationOn(FileCall::kLookUp, path, error);
      break;
    case 1:
      host.failOperationOn(FileCall::kListDirectory, path, error);
      break;
    case 2:
      host.failOperationOn(FileCall::kOpen, path, error);
      break;
    case 3:
      host.failOperationOn(FileCall::kRead, path, error);
      break;
    default:
      // What the file system refuses to begin, the check must hear of.
      host.failOperationOn(FileCall::kBeginReplacement, path, error);
      host.failOperationOn(FileCall::kCheckReplacement, path, error);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kControlBytes) {
    return 0;
  }
  const arealist::fuzz::BoardFiles board = arealist::fuzz::wholeBoardFromInput(
      std::string_view(reinterpret_cast<const char*>(data) + kControlBytes, size - kControlBytes));
  FakeFileSystem files;
  arealist::fuzz::addBoard(files, board);
  applyConditions(files, data[0]);
  arealist::testing::FaultInjectingFileSystem host(files);
  addPathFault(host, files, data + 1);
  const arealist::fuzz::TreeState before = arealist::fuzz::treeState(files);

  std::ostringstream out;
  int check = 0;
  {
    // The memory of a process of its own, as the program's --check has it.
    arealist::SimulatedMemoryPool memory;
    check = arealist::runCheck(host, memory, out);
  }
  require(check == arealist::kCheckClean || check == arealist::kCheckFailed ||
              check == arealist::kCheckWarned,
          "the check's exit status is 0, 1 or 3");
  require(files.openHandles() == 0, "the check closes every file it opens");
  require(arealist::fuzz::treeState(files) == before, "the check changes no file");

  const arealist::fuzz::RunOutcome run = arealist::fuzz::runProgramOn(host);
  require(files.openHandles() == 0, "every handle is closed and no replacement is left begun");
  require((check == arealist::kCheckFailed) == (run.status == 1),
          "the check reports an error exactly when the run fails", [&] {
            return "the check (exit status " + std::to_string(check) + "):\n" + out.str() +
                   "the run (exit status " + std::to_string(run.status) + "): " + run.failureReason;
          });
  return 0;
}
