// A whole run on a board with every header file a run may read (AREALIST.TOP,
// AREALIST.RIP, AREALIST.A to AREALIST.Z) and a host that fails one call of the run,
// or every call from one on, with an error the input chooses: four control bytes
// (run_rules.h), then a whole-board input (fuzz_board.h).
//
// The rules, besides those of every run (fuzz_board.h):
// - a run changes no file but its display files;
// - the bytes of the display files of a complete run keep the rules of
//   display_oracles.h;
// - a second run on the same board ends as the first and writes the same bytes, and
//   changes nothing else;
// - a run with a fault keeps the rules of requireFaultRules (run_rules.h): every file
//   as it was or as the run without the fault put it in place, whole, and nothing of
//   its own.
#include <string>
#include <string_view>

#include "display_oracles.h"
#include "fuzz_board.h"
#include "fuzz_target.h"
#include "run_rules.h"
#include "testing/fault_injecting_file_system.h"

namespace {

using arealist::HostError;
using arealist::OutputSpec;
using arealist::fuzz::BoardFiles;
using arealist::fuzz::DisplayFile;
using arealist::fuzz::Fault;
using arealist::fuzz::require;
using arealist::fuzz::RunOutcome;
using arealist::fuzz::TreeState;
using arealist::testing::FakeFileSystem;
using arealist::testing::FaultInjectingFileSystem;

const std::string* headerBytes(const BoardFiles& board, std::string_view extension) {
  const std::string* bytes = nullptr;
  for (const arealist::fuzz::HeaderFile& header : board.headers) {
    if (header.extension == extension) {
      bytes = &header.bytes;
    }
  }
  return bytes;
}

std::size_t topLinesOf(const BoardFiles& board, bool rip) {
  const std::string* top = rip ? headerBytes(board, "RIP") : nullptr;
  if (top == nullptr) {
    top = headerBytes(board, "TOP");
  }
  // Without a top header, the board's name in a frame of three lines.
  return top == nullptr ? 3 : arealist::fuzz::headerLineCount(*top);
}

bool holdsAnyOf(const std::optional<std::string>& bytes, std::string_view set) {
  return bytes.has_value() && bytes->find_first_of(set) != std::string::npos;
}

// Where the rules of display_oracles.h hold for this board.
bool namesHoldNoAt(const BoardFiles& board) {
  return !holdsAnyOf(board.boardConfig, "@") && !holdsAnyOf(board.descriptions, "@");
}
bool ripFieldsStandAlone(const BoardFiles& board) {
  if (holdsAnyOf(board.descriptions, "\x12\r\n") || holdsAnyOf(board.config, "\x12")) {
    return false;
  }
  for (const arealist::fuzz::HeaderFile& header : board.headers) {
    if (header.extension != "TOP" && header.extension != "RIP" &&
        header.bytes.find('\x12') != std::string::npos) {
      return false;
    }
  }
  return true;
}

void checkDisplayBytes(const BoardFiles& board, const std::vector<DisplayFile>& displayFiles,
                       const TreeState& tree) {
  std::vector<arealist::fuzz::WrittenDisplayFile> written;
  for (const DisplayFile& file : displayFiles) {
    auto entry = tree.find(file.hostPath);
    require(entry != tree.end(), "a complete run leaves every display file");
    const bool rip = arealist::isRipPath(file.output.path);
    written.push_back({entry->second.bytes, arealist::asksForColour(file.output.optionText),
                       arealist::asksForClearScreen(file.output.optionText), rip,
                       topLinesOf(board, rip)});
  }
  const bool colourRule = namesHoldNoAt(board);
  const bool ripRule = ripFieldsStandAlone(board);
  for (const auto& a : written) {
    for (const auto& b : written) {
      if (colourRule && a.colour && !b.colour && a.rip == b.rip) {
        arealist::fuzz::requireColourIsPlainWithCodes(a, b);
      }
      if (ripRule && a.rip && !b.rip && a.colour == b.colour) {
        arealist::fuzz::requireRipEntriesAreTheOrdinaryOnes(a, b);
      }
    }
  }
}

// The run again, on a fresh copy of the board, with `fault`.
void checkFaultedRun(const BoardFiles& board, const Fault& fault, long callsWithoutFault,
                     const arealist::fuzz::RunWithoutFault& withoutFault) {
  FakeFileSystem files;
  arealist::fuzz::addBoard(files, board);
  FaultInjectingFileSystem faulty(files);
  const long n = arealist::fuzz::injectFault(faulty, fault, callsWithoutFault);
  const RunOutcome run = arealist::fuzz::runProgramOn(faulty);
  require(faulty.openHandles() == 0 && files.openHandles() == 0,
          "a run with a fault closes every handle and leaves no replacement begun");
  arealist::fuzz::requireFaultRules({faulty, n, fault, run, arealist::fuzz::treeState(files)},
                                    withoutFault);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using arealist::fuzz::kFaultControlBytes;
  if (size < kFaultControlBytes) {
    return 0;
  }
  const Fault fault = arealist::fuzz::faultFrom(data);
  const BoardFiles board = arealist::fuzz::wholeBoardFromInput(std::string_view(
      reinterpret_cast<const char*>(data) + kFaultControlBytes, size - kFaultControlBytes));

  FakeFileSystem files;
  arealist::fuzz::addBoard(files, board);
  const TreeState before = arealist::fuzz::treeState(files);
  arealist::fuzz::CommitRecorder recorder(
      files, [&](const std::string& path) { return files.contents(path).value_or(""); });
  FaultInjectingFileSystem counted(recorder);
  const RunOutcome first = arealist::fuzz::runProgramOn(counted);
  require(files.openHandles() == 0, "every handle is closed and no replacement is left begun");
  const TreeState after = arealist::fuzz::treeState(files);
  const std::vector<DisplayFile> displayFiles = arealist::fuzz::displayFilesOf(first, files);
  arealist::fuzz::requireOnlyDisplayFilesChanged(before, after, displayFiles);

  if (first.status == 0) {
    checkDisplayBytes(board, displayFiles, after);
  }
  const RunOutcome second = arealist::fuzz::runProgramOn(files);
  const TreeState afterSecond = arealist::fuzz::treeState(files);
  require(second.status == first.status && afterSecond == after,
          "a second run on the same board ends as the first and writes the same bytes", [&] {
            return "status " + std::to_string(first.status) + " (" + first.failureReason +
                   ") then " + std::to_string(second.status) + " (" + second.failureReason + ")" +
                   arealist::fuzz::treeDifferences(after, afterSecond);
          });
  if (fault.call != arealist::fuzz::kNoFault) {
    checkFaultedRun(board, fault, counted.calls(),
                    {first, before, after, recorder.written, displayFiles});
  }
  return 0;
}
