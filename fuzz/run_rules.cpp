/*
 * Turns control bytes into a fault, arms it on a host, and judges what the run left against the
 * trees before and after a run without the fault. That run has to come first: its call count
 * bounds where the fault may fall, and the versions CommitRecorder reads back during it are what
 * the faulted run's files are compared with. Display files are matched by resolved host path, so
 * names that resolve to the same file count as one. A broken rule goes to require, with the path
 * and, where a fault struck, the failed call.
 */
#include "run_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "fileio/dos_names.h"
#include "fuzz_target.h"

namespace arealist::fuzz {

namespace {

using testing::FaultInjectingFileSystem;

// Where a file differs from what it was and what the run without a fault left.
std::string differences(const EntryState& entry, const TreeState& before, const TreeState& after,
                        const std::string& path) {
  auto against = [&](const char* what, const TreeState& tree) {
    auto other = tree.find(path);
    if (other == tree.end()) {
      return std::string("; not there ") + what;
    }
    const std::string& a = entry.bytes;
    const std::string& b = other->second.bytes;
    // Ends at the length of the shorter text when one begins with the other; "abc" against "abX"
    // gives 2. Equal bytes give their full size, so the difference then lies outside the bytes.
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) {
      ++at;
    }
    return std::string("; ") + std::to_string(a.size()) + " bytes against " +
           std::to_string(b.size()) + " " + what + ", first difference at " + std::to_string(at);
  };
  return against("before", before) + against("without the fault", after);
}

// Numbers the calls from 1, as failedCall does, so the failed call can be found in the trace by
// its number.
void traceCalls(const FaultInjectingFileSystem& faulty, const RunOutcome& run) {
  long n = 0;
  for (const FaultInjectingFileSystem::CallRecord& record : faulty.callLog()) {
    std::fprintf(stderr, "%4ld %s %s%s%s\n", ++n, testing::fileCallName(record.call),
                 record.subject.c_str(), record.error == HostError::kNone ? "" : ": ",
                 record.error == HostError::kNone ? "" : testing::hostErrorName(record.error));
  }
  std::fprintf(stderr, "exit status %d: %s\n", run.status, run.failureReason.c_str());
}

}  // namespace

HostError hostErrorFrom(std::uint8_t control) {
  // The errors after kNone, kIoError the last of them.
  constexpr int kHostErrors = static_cast<int>(HostError::kIoError);
  // The remainder runs from 0 to kHostErrors - 1, and adding 1 steps over kNone, so a chosen fault
  // is an error for every control byte.
  return static_cast<HostError>(1 + control % kHostErrors);
}

Fault faultFrom(const std::uint8_t* control) {
  Fault fault;
  // Low byte first: 0x02, 0x01 give 258. Two bytes of 0xFF give kNoFault, which the caller must
  // test for, since injectFault would take it as a call number like any other.
  fault.call = static_cast<std::uint16_t>(control[0] | control[1] << 8);
  fault.error = hostErrorFrom(control[2]);
  fault.andLater = (control[3] & 1) != 0;
  return fault;
}

long injectFault(FaultInjectingFileSystem& faulty, const Fault& fault, long callsWithoutFault) {
  // Calls count from 1. With 10 calls, 9 gives call 10, 10 gives call 11, which a run of the same
  // length never reaches, and 11 wraps to call 1. The added 1 also keeps the divisor above zero
  // for a run without calls.
  const long n = 1 + fault.call % (callsWithoutFault + 1);
  if (fault.andLater) {
    faulty.failFromCall(n, fault.error);
  } else {
    faulty.failCall(n, fault.error);
  }
  return n;
}

HostValue<FileHandle> CommitRecorder::beginReplacement(const std::string& path) {
  HostValue<FileHandle> begun = target().beginReplacement(path);
  if (begun.ok()) {
    // A commit is given only the handle, so the path must be kept from here.
    targets_[begun.value] = path;
  }
  return begun;
}

HostResult CommitRecorder::commitReplacement(FileHandle handle) {
  HostResult committed = target().commitReplacement(handle);
  auto found = targets_.find(handle);
  if (found != targets_.end()) {
    if (committed.ok()) {
      // Read only after the commit has succeeded, when the new bytes stand under the path; a
      // second commit to the same path adds a second version.
      written[found->second].push_back(read_(found->second));
    }
    targets_.erase(found);
  }
  return committed;
}

std::vector<DisplayFile> displayFilesOf(const RunOutcome& run, HostFileSystem& files) {
  std::vector<DisplayFile> displayFiles;
  DosNames names(files);
  for (const OutputSpec& output : run.outputs) {
    // The file services take a name up to its first NUL, as DOS does.
    const std::string_view name = std::string_view(output.path).substr(0, output.path.find('\0'));
    ResolvedName resolved = names.resolve(name);
    if (!resolved.path.empty() && resolved.error == HostError::kNone) {
      // The last line to name a host file wins and takes its place at the end: outputs A, B, A
      // leave B, A.
      std::erase_if(displayFiles,
                    [&](const DisplayFile& f) { return f.hostPath == resolved.path; });
      displayFiles.push_back({resolved.path, output});
    }
  }
  return displayFiles;
}

bool isDisplayFile(const std::vector<DisplayFile>& displayFiles, const std::string& path) {
  return std::any_of(displayFiles.begin(), displayFiles.end(),
                     [&](const DisplayFile& file) { return file.hostPath == path; });
}

std::string treeDifferences(const TreeState& first, const TreeState& second) {
  auto size = [](const TreeState& tree, const std::string& path) {
    auto entry = tree.find(path);
    return entry == tree.end() ? std::string("none") : std::to_string(entry->second.bytes.size());
  };
  std::string text;
  auto note = [&](const std::string& path) {
    text += "; " + path + " " + size(first, path) + " bytes against " + size(second, path);
  };
  for (const auto& [path, entry] : first) {
    auto other = second.find(path);
    if (other == second.end() || !(other->second == entry)) {
      note(path);
    }
  }
  // Paths in both trees were compared above, so only those missing from the first remain and none
  // is noted twice.
  for (const auto& [path, entry] : second) {
    if (first.count(path) == 0) {
      note(path);
    }
  }
  return text;
}

void requireOnlyDisplayFilesChanged(const TreeState& before, const TreeState& after,
                                    const std::vector<DisplayFile>& displayFiles) {
  for (const auto& [path, entry] : after) {
    auto old = before.find(path);
    if (old == before.end() || !(old->second == entry)) {
      require(isDisplayFile(displayFiles, path), "a run changes no file but its display files",
              path);
    }
  }
  // The loop above walks only what is left, so a removed file would go unnoticed without this one.
  for (const auto& [path, entry] : before) {
    require(after.count(path) == 1, "a run removes no file", path);
  }
}

void requireFaultRules(const FaultedRun& run, const RunWithoutFault& withoutFault) {
  const TreeState& before = withoutFault.before;
  const TreeState& after = withoutFault.after;
  const WrittenVersions& written = withoutFault.written;
  if (std::getenv("AREALIST_FUZZ_TRACE") != nullptr) {
    traceCalls(run.faulty, run.outcome);
  }
  // Must return before the log is indexed: with failedCall 11 and 10 calls made, there is no
  // record of the failed call.
  if (run.faulty.calls() < run.failedCall) {
    require(run.outcome.status == withoutFault.outcome.status && run.left == after,
            "a run whose fault never comes is the run without it");
    return;
  }
  const FaultInjectingFileSystem::CallRecord& record =
      run.faulty.callLog()[static_cast<std::size_t>(run.failedCall - 1)];
  const std::string faultText = std::string("call ") + std::to_string(run.failedCall) +
                                (run.fault.andLater ? " and later, " : ", ") +
                                testing::fileCallName(record.call) + " " + record.subject + ": " +
                                testing::hostErrorName(run.fault.error);
  // Either error loosens the checks below: a display file may be new, contents are not compared,
  // and a run that ends with status 0 need not match the tree left without the fault.
  const bool notThere =
      run.fault.error == HostError::kNotFound || run.fault.error == HostError::kPathNotFound;
  for (const auto& left : run.left) {
    const std::string& path = left.first;
    const EntryState& entry = left.second;
    auto old = before.find(path);
    auto made = after.find(path);
    const bool asBefore = old != before.end() && old->second == entry;
    auto versions = written.find(path);
    // Kind and mode are held to the final tree, but the bytes to any recorded version: if a path
    // was written as "A" and then "B", a fault before the second commit rightly leaves "A".
    const bool asWritten = made != after.end() && entry.kind == made->second.kind &&
                           entry.mode == made->second.mode && versions != written.end() &&
                           std::find(versions->second.begin(), versions->second.end(),
                                     entry.bytes) != versions->second.end();
    require(asBefore || made != after.end() ||
                (notThere && isDisplayFile(withoutFault.displayFiles, path)),
            "a run with a fault leaves no file of its own",
            [&] { return path + " after a fault at " + faultText; });
    require(asBefore || asWritten || notThere,
            "a run with a fault leaves each file as it was or as the run without it left it", [&] {
              return path + " after a fault at " + faultText +
                     differences(entry, before, after, path);
            });
  }
  for (const auto& kept : before) {
    const std::string& path = kept.first;
    require(run.left.count(path) == 1, "a run with a fault removes no file",
            [&] { return path + " after a fault at " + faultText; });
  }
  // A run that ends with another status may have stopped between display files, so only status 0
  // calls for the whole tree to match.
  if (run.outcome.status == 0 && !notThere) {
    require(run.left == after, "a run complete in spite of a fault writes what it writes without",
            [&] { return "a fault at " + faultText; });
  }
}

}  // namespace arealist::fuzz
