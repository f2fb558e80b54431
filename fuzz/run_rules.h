// The rules of whole runs that the fuzz targets check on the in-memory host and on the
// real disk alike: which files a run may change, what a run with a fault may leave,
// and the display files of a run as its configuration names them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/config_tables.h"
#include "fuzz_board.h"
#include "host/forwarding_file_system.h"
#include "testing/fault_injecting_file_system.h"

namespace arealist::fuzz {

// A host error chosen by a control byte, modulo the number of errors (kNone left out).
HostError hostErrorFrom(std::uint8_t control);

// A fault chosen by four control bytes: the call (two bytes, low first, taken modulo
// the calls of the run without a fault plus one, so that every value chooses a call
// or none; 65535: no fault), the error (by hostErrorFrom), and bit 0 of the
// fourth, every call from that one on. The other bits of the fourth byte are the
// target's own.
inline constexpr std::size_t kFaultControlBytes = 4;
inline constexpr std::uint16_t kNoFault = 0xFFFF;

struct Fault {
  std::uint16_t call = kNoFault;
  HostError error = HostError::kIoError;
  bool andLater = false;
};
Fault faultFrom(const std::uint8_t* control);
// Sets `fault` on `faulty`; the number of the call it fails.
long injectFault(testing::FaultInjectingFileSystem& faulty, const Fault& fault,
                 long callsWithoutFault);

// Each file a run puts in place, by its host path, as it was then (read back with
// `read`): a run that names one file twice writes it twice, and a fault between the
// two leaves the first.
using WrittenVersions = std::map<std::string, std::vector<std::string>>;
class CommitRecorder : public ForwardingFileSystem {
 public:
  CommitRecorder(HostFileSystem& target, std::function<std::string(const std::string&)> read)
      : ForwardingFileSystem(target), read_(std::move(read)) {}
  HostValue<FileHandle> beginReplacement(const std::string& path) override;
  HostResult commitReplacement(FileHandle handle) override;
  WrittenVersions written;

 private:
  std::function<std::string(const std::string&)> read_;
  std::map<FileHandle, std::string> targets_;
};

// A display file as the last OUTFILE= line that names its host file asks for it.
struct DisplayFile {
  std::string hostPath;
  OutputSpec output;
};
// The display files of `run`, their names resolved on `files`.
std::vector<DisplayFile> displayFilesOf(const RunOutcome& run, HostFileSystem& files);
bool isDisplayFile(const std::vector<DisplayFile>& displayFiles, const std::string& path);

// A run changes no file but its display files, and removes none.
void requireOnlyDisplayFilesChanged(const TreeState& before, const TreeState& after,
                                    const std::vector<DisplayFile>& displayFiles);

// The paths where two trees differ, with the sizes of their bytes, for a rule's report.
std::string treeDifferences(const TreeState& first, const TreeState& second);

// A run with a fault, and what it left.
struct FaultedRun {
  const testing::FaultInjectingFileSystem& faulty;
  long failedCall = 0;
  Fault fault;
  RunOutcome outcome;
  TreeState left;
};

// What the run without the fault did, for the rules of the run with it.
struct RunWithoutFault {
  const RunOutcome& outcome;
  const TreeState& before;
  const TreeState& after;
  const WrittenVersions& written;
  const std::vector<DisplayFile>& displayFiles;
};

// A run with a fault leaves every file as it was or as the run without the fault put
// it in place (`written`; any of the times it did), whole, and no file that run did
// not leave; one whose fault never came is the run without it; one that is complete
// in spite of its fault wrote what the run without it wrote. Where the error said that
// a file or folder is not there, the run takes it for absent and may write what the
// run without the fault did not: a header file that is not found is left out of the
// display file, as it should, and an input that is not found where a display file is
// to go is no longer kept from being written, so the run may go on to display files
// that the run without the fault never reached. Such a run still leaves no file but
// the display files. With AREALIST_FUZZ_TRACE set, the calls of the run with the fault
// go to standard error.
void requireFaultRules(const FaultedRun& run, const RunWithoutFault& withoutFault);

}  // namespace arealist::fuzz
