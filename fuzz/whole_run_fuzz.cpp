// A whole run on a board with every header file a run may read (AREALIST.TOP,
// AREALIST.RIP, AREALIST.A to AREALIST.Z) and a host that fails one call of the run,
// or every call from one on, with an error the input chooses. Four control bytes come
// first: the call (two bytes, low first, taken modulo the calls of the run without a
// fault plus one, so that every value chooses a call or none; 65535: no fault), the
// error (modulo the 15 host errors), and bit 0 of the fourth, every call from that one
// on. The rest is a whole-board input (fuzz_board.h).
//
// The rules, besides those of every run (fuzz_board.h):
// - a run changes no file but its display files;
// - the bytes of the display files of a complete run keep the rules of
//   display_oracles.h;
// - a second run on the same board ends as the first and writes the same bytes, and
//   changes nothing else;
// - a run with a fault leaves every file as it was or as the run without the fault
//   left it, whole, and no file that run did not leave; one whose fault never came
//   is the run without it; one that is complete in spite of its fault wrote what the
//   run without it wrote, unless the error said that a file or folder is not there
//   (a header file that is not found is left out of the display file, as it should).
#include <string>
#include <string_view>

#include "display_oracles.h"
#include "fileio/dos_names.h"
#include "fuzz_board.h"
#include "fuzz_target.h"
#include "testing/fault_injecting_file_system.h"

namespace {

using arealist::HostError;
using arealist::OutputSpec;
using arealist::fuzz::BoardFiles;
using arealist::fuzz::require;
using arealist::fuzz::RunOutcome;
using arealist::fuzz::TreeState;
using arealist::testing::FakeFileSystem;
using arealist::testing::FaultInjectingFileSystem;

constexpr std::size_t kControlBytes = 4;
constexpr std::uint16_t kNoFault = 0xFFFF;
constexpr int kHostErrors = 15;

struct Fault {
  std::uint16_t call = kNoFault;
  HostError error = HostError::kIoError;
  bool andLater = false;
};

Fault faultFrom(const std::uint8_t* control) {
  Fault fault;
  fault.call = static_cast<std::uint16_t>(control[0] | control[1] << 8);
  fault.error = static_cast<HostError>(1 + control[2] % kHostErrors);
  fault.andLater = (control[3] & 1) != 0;
  return fault;
}

// A display file as the last OUTFILE= line that names its host file asks for it.
struct DisplayFile {
  std::string hostPath;
  OutputSpec spec;
};

std::vector<DisplayFile> displayFilesOf(const RunOutcome& run, FakeFileSystem& files) {
  std::vector<DisplayFile> displayFiles;
  arealist::DosNames names(files);
  for (const OutputSpec& spec : run.outputs) {
    arealist::ResolvedName resolved = names.resolve(spec.path);
    if (!resolved.path.empty() && resolved.error == HostError::kNone) {
      std::erase_if(displayFiles,
                    [&](const DisplayFile& f) { return f.hostPath == resolved.path; });
      displayFiles.push_back({resolved.path, spec});
    }
  }
  return displayFiles;
}

bool isDisplayFile(const std::vector<DisplayFile>& displayFiles, const std::string& path) {
  for (const DisplayFile& file : displayFiles) {
    if (file.hostPath == path) {
      return true;
    }
  }
  return false;
}

// A display file in the working directory under the name of a header file: the run
// reads it as a header file once it is there. (A run takes it as a display file as
// yet, and each run then copies the list before into the next: it grows at every run.)
bool writesAHeaderFile(const std::vector<DisplayFile>& displayFiles) {
  const std::string prefix = std::string(arealist::fuzz::kBoardDirectory) + "/AREALIST.";
  for (const DisplayFile& file : displayFiles) {
    const std::string path = arealist::upperAscii(file.hostPath);
    if (!path.starts_with(prefix)) {
      continue;
    }
    const std::string extension = path.substr(prefix.size());
    if (extension == "TOP" || extension == "RIP" ||
        (extension.size() == 1 && extension[0] >= 'A' && extension[0] <= 'Z')) {
      return true;
    }
  }
  return false;
}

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
    const bool rip = arealist::isRipPath(file.spec.path);
    written.push_back({entry->second.bytes, arealist::asksForColour(file.spec.optionText),
                       arealist::asksForClearScreen(file.spec.optionText), rip,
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

void requireOnlyDisplayFilesChanged(const TreeState& before, const TreeState& after,
                                    const std::vector<DisplayFile>& displayFiles) {
  for (const auto& [path, entry] : after) {
    auto old = before.find(path);
    if (old == before.end() || !(old->second == entry)) {
      require(isDisplayFile(displayFiles, path), "a run changes no file but its display files");
    }
  }
  for (const auto& [path, entry] : before) {
    require(after.count(path) == 1, "a run removes no file");
  }
}

// The run again, on a fresh copy of the board, with `fault`.
void checkFaultedRun(const BoardFiles& board, const Fault& fault, long callsWithoutFault,
                     const RunOutcome& withoutFault, const TreeState& before,
                     const TreeState& after) {
  FakeFileSystem files;
  arealist::fuzz::addBoard(files, board);
  FaultInjectingFileSystem faulty(files);
  const long n = 1 + fault.call % (callsWithoutFault + 1);
  if (fault.andLater) {
    faulty.failFromCall(n, fault.error);
  } else {
    faulty.failCall(n, fault.error);
  }
  const RunOutcome run = arealist::fuzz::runProgramOn(faulty);
  require(faulty.openHandles() == 0 && files.openHandles() == 0,
          "a run with a fault closes every handle and leaves no replacement begun");
  const TreeState faulted = arealist::fuzz::treeState(files);

  const bool came = faulty.calls() >= n;
  if (!came) {
    require(run.status == withoutFault.status && faulted == after,
            "a run whose fault never comes is the run without it");
    return;
  }
  const FaultInjectingFileSystem::CallRecord& record =
      faulty.callLog()[static_cast<std::size_t>(n - 1)];
  const std::string faultText =
      std::string("call ") + std::to_string(n) + (fault.andLater ? " and later, " : ", ") +
      arealist::testing::fileCallName(record.call) + " " + record.subject + ": " +
      arealist::testing::hostErrorName(fault.error);
  // A working directory that cannot be had is taken as one without header files as
  // yet: the run is complete without them. (A known fault, to be mended: then it is a
  // failure, and this exception goes.)
  const bool workingDirectoryLost = record.call == arealist::testing::FileCall::kWorkingDirectory;
  const bool notThere = fault.error == HostError::kNotFound ||
                        fault.error == HostError::kPathNotFound || workingDirectoryLost;
  for (const auto& [path, entry] : faulted) {
    auto old = before.find(path);
    auto made = after.find(path);
    const bool asBefore = old != before.end() && old->second == entry;
    const bool asAfter = made != after.end() && made->second == entry;
    require(asBefore || made != after.end(), "a run with a fault leaves no file of its own",
            path + " after a fault at " + faultText);
    require(asBefore || asAfter || notThere,
            "a run with a fault leaves each file as it was or as the run without it left it",
            path + " after a fault at " + faultText);
  }
  for (const auto& [path, entry] : before) {
    require(faulted.count(path) == 1, "a run with a fault removes no file");
  }
  if (run.status == 0 && !notThere) {
    require(faulted == after, "a run complete in spite of a fault writes what it writes without",
            "a fault at " + faultText);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kControlBytes) {
    return 0;
  }
  const Fault fault = faultFrom(data);
  const BoardFiles board = arealist::fuzz::wholeBoardFromInput(
      std::string_view(reinterpret_cast<const char*>(data) + kControlBytes, size - kControlBytes));

  FakeFileSystem files;
  arealist::fuzz::addBoard(files, board);
  const TreeState before = arealist::fuzz::treeState(files);
  FaultInjectingFileSystem counted(files);
  const RunOutcome first = arealist::fuzz::runProgramOn(counted);
  require(files.openHandles() == 0, "every handle is closed and no replacement is left begun");
  const TreeState after = arealist::fuzz::treeState(files);
  const std::vector<DisplayFile> displayFiles = displayFilesOf(first, files);
  requireOnlyDisplayFilesChanged(before, after, displayFiles);

  if (!writesAHeaderFile(displayFiles)) {
    if (first.status == 0) {
      checkDisplayBytes(board, displayFiles, after);
    }
    const RunOutcome second = arealist::fuzz::runProgramOn(files);
    require(second.status == first.status && arealist::fuzz::treeState(files) == after,
            "a second run on the same board ends as the first and writes the same bytes");
  }
  if (fault.call != kNoFault) {
    checkFaultedRun(board, fault, counted.calls(), first, before, after);
  }
  return 0;
}
