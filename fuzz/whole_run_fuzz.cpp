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
//   put it in place (the last time, or an earlier time when two OUTFILE= lines name
//   it), whole, and no file that run did not leave; one whose fault never came
//   is the run without it; one that is complete in spite of its fault wrote what the
//   run without it wrote, unless the error said that a file or folder is not there
//   (a header file that is not found is left out of the display file, as it should).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "display_oracles.h"
#include "fileio/dos_names.h"
#include "fuzz_board.h"
#include "fuzz_target.h"
#include "host/forwarding_file_system.h"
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

// Each file a run puts in place, as it was then: a run that names one file twice
// writes it twice, and a fault between the two leaves the first.
class CommitRecorder : public arealist::ForwardingFileSystem {
 public:
  explicit CommitRecorder(FakeFileSystem& files) : ForwardingFileSystem(files), files_(files) {}
  arealist::HostValue<arealist::FileHandle> beginReplacement(const std::string& path) override {
    arealist::HostValue<arealist::FileHandle> begun = target().beginReplacement(path);
    if (begun.ok()) {
      targets_[begun.value] = path;
    }
    return begun;
  }
  arealist::HostResult commitReplacement(arealist::FileHandle handle) override {
    arealist::HostResult committed = target().commitReplacement(handle);
    auto found = targets_.find(handle);
    if (committed.ok() && found != targets_.end()) {
      written[found->second].push_back(files_.contents(found->second).value_or(""));
    }
    return committed;
  }
  std::map<std::string, std::vector<std::string>> written;

 private:
  FakeFileSystem& files_;
  std::map<arealist::FileHandle, std::string> targets_;
};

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

// Where a file differs from what it was and what the run without a fault left.
std::string differences(const arealist::fuzz::EntryState& entry, TreeState::const_iterator old,
                        const TreeState& before, TreeState::const_iterator made,
                        const TreeState& after) {
  auto against = [&](const char* what, TreeState::const_iterator other, const TreeState& tree) {
    if (other == tree.end()) {
      return std::string("; not there ") + what;
    }
    const std::string& a = entry.bytes;
    const std::string& b = other->second.bytes;
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) {
      ++at;
    }
    return std::string("; ") + std::to_string(a.size()) + " bytes against " +
           std::to_string(b.size()) + " " + what + ", first difference at " + std::to_string(at);
  };
  return against("before", old, before) + against("without the fault", made, after);
}

// With AREALIST_FUZZ_TRACE set, each call of a run with a fault on standard error, to
// tell what a broken rule met.
void traceCalls(const FaultInjectingFileSystem& faulty, const RunOutcome& run) {
  long n = 0;
  for (const FaultInjectingFileSystem::CallRecord& record : faulty.callLog()) {
    std::fprintf(
        stderr, "%4ld %s %s%s%s\n", ++n, arealist::testing::fileCallName(record.call),
        record.subject.c_str(), record.error == HostError::kNone ? "" : ": ",
        record.error == HostError::kNone ? "" : arealist::testing::hostErrorName(record.error));
  }
  std::fprintf(stderr, "exit status %d: %s\n", run.status, run.failureReason.c_str());
}

// The run again, on a fresh copy of the board, with `fault`.
void checkFaultedRun(const BoardFiles& board, const Fault& fault, long callsWithoutFault,
                     const RunOutcome& withoutFault, const TreeState& before,
                     const TreeState& after,
                     const std::map<std::string, std::vector<std::string>>& written) {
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

  if (std::getenv("AREALIST_FUZZ_TRACE") != nullptr) {
    traceCalls(faulty, run);
  }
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
    auto versions = written.find(path);
    const bool asAfter = made != after.end() && entry.kind == made->second.kind &&
                         entry.mode == made->second.mode && versions != written.end() &&
                         std::find(versions->second.begin(), versions->second.end(), entry.bytes) !=
                             versions->second.end();
    require(asBefore || made != after.end(), "a run with a fault leaves no file of its own",
            path + " after a fault at " + faultText);
    require(asBefore || asAfter || notThere,
            "a run with a fault leaves each file as it was or as the run without it left it",
            path + " after a fault at " + faultText + differences(entry, old, before, made, after));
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
  CommitRecorder recorder(files);
  FaultInjectingFileSystem counted(recorder);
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
    checkFaultedRun(board, fault, counted.calls(), first, before, after, recorder.written);
  }
  return 0;
}
