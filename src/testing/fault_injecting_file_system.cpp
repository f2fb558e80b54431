/*
 * Puts chosen failures between a caller and the file system it uses. An operation first passes
 * through enter, which numbers and logs the call and looks for a fault that matches it; a failed
 * call mostly returns its error at once, any other goes on to target(). Handles that come back are
 * kept in open_ with their path, so later calls on them can be matched and logged by that path
 * until a close, a commit or an abandon takes them out. Commits that succeed are remembered until
 * the next folder flush, so that a failed flush can name a folder.
 */
#include "testing/fault_injecting_file_system.h"

namespace arealist::testing {

// The result points to a string literal, so it stays valid for the whole run and nobody frees it.
const char* fileCallName(FileCall call) {
  switch (call) {
    case FileCall::kWorkingDirectory:
      return "workingDirectory";
    case FileCall::kListDirectory:
      return "listDirectory";
    case FileCall::kLookUp:
      return "lookUp";
    case FileCall::kOpen:
      return "open";
    case FileCall::kRead:
      return "read";
    case FileCall::kWrite:
      return "write";
    case FileCall::kSize:
      return "size";
    case FileCall::kSeek:
      return "seek";
    case FileCall::kClose:
      return "close";
    case FileCall::kBeginReplacement:
      return "beginReplacement";
    case FileCall::kCommitReplacement:
      return "commitReplacement";
    case FileCall::kAbandonReplacement:
      return "abandonReplacement";
    case FileCall::kFlushReplacedFolders:
      return "flushReplacedFolders";
    case FileCall::kCheckReplacement:
      return "checkReplacement";
    case FileCall::kFinishReplacement:
      return "finishReplacement";
  }
  // Reached only by a value that is none of the enumerators, such as one cast from a number.
  return "?";
}

// An error without a case of its own comes out as "?", so a new HostError value needs a line here
// before test messages can tell it apart.
const char* hostErrorName(HostError error) {
  switch (error) {
    case HostError::kNone:
      return "none";
    case HostError::kNotFound:
      return "not found";
    case HostError::kPathNotFound:
      return "path not found";
    case HostError::kNameTooLong:
      return "name too long";
    case HostError::kInvalidArgument:
      return "invalid argument";
    case HostError::kTooManyOpenFiles:
      return "too many open files";
    case HostError::kAccessDenied:
      return "access denied";
    case HostError::kIsADirectory:
      return "a directory";
    case HostError::kBadHandle:
      return "bad handle";
    case HostError::kOutOfMemory:
      return "out of memory";
    case HostError::kNoDevice:
      return "no device";
    case HostError::kNoMedium:
      return "no medium";
    case HostError::kBusy:
      return "busy";
    case HostError::kRunningProgram:
      return "a running program";
    case HostError::kDiskFull:
      return "disk full";
    case HostError::kFileTooLarge:
      return "file too large";
    case HostError::kCrossDevice:
      return "across file systems";
    case HostError::kBeyondDosSize:
      return "beyond the DOS size";
    case HostError::kNoWorkingDirectory:
      return "no working directory";
    case HostError::kIoError:
      return "I/O error";
  }
  return "?";
}

// A walk takes each error of the list in turn for one call, so the length of a list is the number
// of runs that call costs: five for a beginReplacement, one for a read.
std::vector<HostError> errorsOfRealHosts(FileCall call) {
  switch (call) {
    case FileCall::kWorkingDirectory:
      return {HostError::kAccessDenied, HostError::kNotFound};
    case FileCall::kListDirectory:
      return {HostError::kAccessDenied, HostError::kTooManyOpenFiles, HostError::kNotFound,
              HostError::kIoError};
    case FileCall::kLookUp:
      return {HostError::kAccessDenied, HostError::kNotFound, HostError::kIoError};
    case FileCall::kOpen:
      return {HostError::kAccessDenied, HostError::kTooManyOpenFiles, HostError::kNotFound,
              HostError::kIoError};
    // These work on a handle that is already open, so errors about finding or opening a path have
    // no place here.
    case FileCall::kRead:
    case FileCall::kSize:
    case FileCall::kSeek:
    case FileCall::kClose:
      return {HostError::kIoError};
    case FileCall::kWrite:
      return {HostError::kDiskFull, HostError::kIoError};
    case FileCall::kBeginReplacement:
      // The folder refused or gone, no handle, no room for the new file.
      return {HostError::kAccessDenied, HostError::kTooManyOpenFiles, HostError::kPathNotFound,
              HostError::kDiskFull, HostError::kIoError};
    case FileCall::kFinishReplacement:
      // The old file's bits refused, the write-back failing at its start.
      return {HostError::kAccessDenied, HostError::kDiskFull, HostError::kIoError};
    case FileCall::kCommitReplacement:
      // The old file's bits refused, the flush or the rename failing.
      return {HostError::kAccessDenied, HostError::kDiskFull, HostError::kIoError};
    case FileCall::kAbandonReplacement:
      // An abandon returns nothing and so has no way to report an error; the empty list gives a
      // walk nothing to inject.
      return {};
    case FileCall::kCheckReplacement:
      // Made by the check alone, never by a run.
      return {HostError::kAccessDenied, HostError::kPathNotFound};
    case FileCall::kFlushReplacedFolders:
      // A folder that vanished, no handle left for it, the flush failing.
      return {HostError::kPathNotFound, HostError::kTooManyOpenFiles, HostError::kIoError};
  }
  return {HostError::kIoError};
}

// With neither kind nor subject set, the fault goes by the number of the call in the whole run,
// which includes calls made before the fault was added: after four calls, n = 5 hits the next one
// and n = 3 never fires.
void FaultInjectingFileSystem::failCall(long n, HostError error) {
  faults_.push_back({std::nullopt, n, false, error, std::nullopt});
}

void FaultInjectingFileSystem::failFromCall(long n, HostError error) {
  faults_.push_back({std::nullopt, n, true, error, std::nullopt});
}

// `nth` counts the calls of this kind since the wrapper was made, not since the fault was set.
// After three look-ups, nth = 1 for kLookUp never fires by itself, but with `andLater` it fires at
// the next one, because 4 > 1.
void FaultInjectingFileSystem::failOperation(FileCall call, HostError error, long nth,
                                             bool andLater) {
  faults_.push_back({call, nth, andLater, error, std::nullopt});
}

void FaultInjectingFileSystem::failOperationOn(FileCall call, const std::string& subject,
                                               HostError error) {
  // Starting at 1 with andLater set makes every count match, so kind and subject alone decide. The
  // subject is compared as an exact string; another spelling of the same path does not match.
  faults_.push_back({call, 1, true, error, subject});
}

// Only the faults go. The counts, the log and the open handles stay, so call numbers run on from
// where they were.
void FaultInjectingFileSystem::clearFaults() {
  faults_.clear();
}

std::vector<std::string> FaultInjectingFileSystem::openHandlePaths() const {
  std::vector<std::string> paths;
  // The map is ordered by handle, so the paths come in handle order, and a path opened twice is
  // listed twice.
  for (const auto& [handle, path] : open_) {
    paths.push_back(path);
  }
  return paths;
}

HostError FaultInjectingFileSystem::enter(FileCall call, std::string subject) {
  // Counted before the faults are looked at, so the first call of a kind is number 1 and failed
  // calls count like any others.
  long ofKind = ++callsOf_[static_cast<std::size_t>(call)];
  // The log does not hold this call yet, hence the one added to its length.
  long ofRun = calls() + 1;
  HostError error = HostError::kNone;
  for (const Fault& fault : faults_) {
    // An unset kind or subject matches everything; a fault is passed over only when one that is
    // set differs.
    if ((fault.call.has_value() && *fault.call != call) ||
        (fault.subject.has_value() && *fault.subject != subject)) {
      continue;
    }
    // A fault bound to a kind compares the number within that kind, any other the number in the
    // run. In the run look-up, write, write, the last call is 2 as a write and 3 in the run.
    long count = fault.call.has_value() ? ofKind : ofRun;
    if (count == fault.nth || (fault.andLater && count > fault.nth)) {
      error = fault.error;
      // The first matching fault in the order they were added wins, even if a later one names
      // another error.
      break;
    }
  }
  // Logged only after the search, because calls() is the length of the log and the subject, moved
  // away here, is still compared in the loop.
  callLog_.push_back(CallRecord{call, std::move(subject), error});
  return error;
}

HostError FaultInjectingFileSystem::enter(FileCall call, FileHandle handle) {
  auto it = open_.find(handle);
  // A handle that is not in open_, such as one already closed, is still counted and logged, with
  // an empty subject.
  return enter(call, it == open_.end() ? std::string() : it->second);
}

HostValue<std::string> FaultInjectingFileSystem::workingDirectory() {
  // The plain operations all follow this form: enter runs exactly once, and on a fault the caller
  // gets an empty value with the error.
  if (HostError error = enter(FileCall::kWorkingDirectory, std::string());
      error != HostError::kNone) {
    return HostValue<std::string>{{}, error};
  }
  return target().workingDirectory();
}

HostValue<std::vector<std::string>> FaultInjectingFileSystem::listDirectory(
    const std::string& path) {
  if (HostError error = enter(FileCall::kListDirectory, path); error != HostError::kNone) {
    return HostValue<std::vector<std::string>>{{}, error};
  }
  return target().listDirectory(path);
}

HostValue<std::vector<DirectoryEntry>> FaultInjectingFileSystem::listEntries(
    const std::string& path) {
  // Shares its count with listDirectory: after one listDirectory, a fault on the second listing
  // hits this call.
  if (HostError error = enter(FileCall::kListDirectory, path); error != HostError::kNone) {
    return HostValue<std::vector<DirectoryEntry>>{{}, error};
  }
  return target().listEntries(path);
}

HostValue<EntryInfo> FaultInjectingFileSystem::lookUp(const std::string& path) {
  if (HostError error = enter(FileCall::kLookUp, path); error != HostError::kNone) {
    return HostValue<EntryInfo>{{}, error};
  }
  return target().lookUp(path);
}

HostValue<FileHandle> FaultInjectingFileSystem::open(const std::string& path, FileAccess access,
                                                     FileSharing sharing) {
  if (HostError error = enter(FileCall::kOpen, path); error != HostError::kNone) {
    return HostValue<FileHandle>{{}, error};
  }
  // Only a successful open is noted, so a refusal by the target leaves open_ as it was.
  return opened(target().open(path, access, sharing), path);
}

HostValue<std::size_t> FaultInjectingFileSystem::read(FileHandle handle, char* buffer,
                                                      std::size_t count) {
  if (HostError error = enter(FileCall::kRead, handle); error != HostError::kNone) {
    return HostValue<std::size_t>{0, error};
  }
  return target().read(handle, buffer, count);
}

HostValue<std::size_t> FaultInjectingFileSystem::write(FileHandle handle, const char* data,
                                                       std::size_t count) {
  // A failed write passes on none of its bytes and leaves the handle open, so the next write goes
  // on where the last successful one ended.
  if (HostError error = enter(FileCall::kWrite, handle); error != HostError::kNone) {
    return HostValue<std::size_t>{0, error};
  }
  return target().write(handle, data, count);
}

HostValue<std::int64_t> FaultInjectingFileSystem::size(FileHandle handle) {
  if (HostError error = enter(FileCall::kSize, handle); error != HostError::kNone) {
    return HostValue<std::int64_t>{0, error};
  }
  return target().size(handle);
}

HostResult FaultInjectingFileSystem::seek(FileHandle handle, std::int64_t offset) {
  if (HostError error = enter(FileCall::kSeek, handle); error != HostError::kNone) {
    return HostResult{error};
  }
  return target().seek(handle, offset);
}

HostResult FaultInjectingFileSystem::close(FileHandle handle) {
  // Must come before the erase below, since it looks up the handle's path in open_.
  HostError error = enter(FileCall::kClose, handle);
  HostResult closed = target().close(handle);
  // A bad handle is the one answer that means nothing was closed, as for a replacement, which
  // close does not end; it then stays listed as open. After any other error the handle counts as
  // gone.
  if (closed.error != HostError::kBadHandle) {
    open_.erase(handle);
  }
  // The injected error hides whatever the target's own close answered.
  return error != HostError::kNone ? HostResult{error} : closed;
}

HostValue<FileHandle> FaultInjectingFileSystem::beginReplacement(const std::string& path) {
  if (HostError error = enter(FileCall::kBeginReplacement, path); error != HostError::kNone) {
    return HostValue<FileHandle>{{}, error};
  }
  // The handle is noted under the path to be replaced, so a fault on writes to that path hits the
  // writes of its replacement too.
  return opened(target().beginReplacement(path), path);
}

HostResult FaultInjectingFileSystem::finishReplacement(FileHandle handle) {
  if (HostError error = enter(FileCall::kFinishReplacement, handle); error != HostError::kNone) {
    return HostResult{error};
  }
  // The handle stays in open_ whatever the answer, because only a commit or an abandon ends a
  // replacement.
  return target().finishReplacement(handle);
}

HostResult FaultInjectingFileSystem::commitReplacement(FileHandle handle) {
  HostError error = enter(FileCall::kCommitReplacement, handle);
  auto it = open_.find(handle);
  // Copied before the erase, which makes `it` invalid.
  std::string named = it == open_.end() ? std::string() : it->second;
  // Taken out whatever follows: a commit ends the handle even when it fails.
  open_.erase(handle);
  if (error != HostError::kNone) {
    // Goes straight to the target and not through this class's own abandonReplacement, which would
    // count and log a call the caller never made.
    target().abandonReplacement(handle);
    return HostResult{error};
  }
  HostResult committed = target().commitReplacement(handle);
  if (committed.ok()) {
    committedSinceFlush_.push_back(std::move(named));
  }
  return committed;
}

void FaultInjectingFileSystem::abandonReplacement(FileHandle handle) noexcept {
  // The error is dropped on purpose: a fault that matches an abandon shows in the log but does not
  // stop it.
  enter(FileCall::kAbandonReplacement, handle);
  open_.erase(handle);
  target().abandonReplacement(handle);
}

FolderFlushResult FaultInjectingFileSystem::flushReplacedFolders() {
  std::vector<std::string> committed;
  // Emptied before the outcome is known, so each commit belongs to one flush only, even if that
  // flush fails.
  committed.swap(committedSinceFlush_);
  if (HostError error = enter(FileCall::kFlushReplacedFolders, std::string());
      error != HostError::kNone) {
    // The folder of the first replacement put in place since the last flush fails.
    FolderFlushResult failed{error, {}, {}};
    // With no commit since the last flush, the failure carries its error but no target and no
    // folder.
    if (!committed.empty()) {
      failed.target = committed.front();
      // "/d/list" has its last slash at 2 and gives "/d"; "/list" has it at 0 and gives "/";
      // "list" has none and gives ".".
      std::size_t slash = failed.target.rfind('/');
      failed.folder = slash == std::string::npos ? std::string(".")
                      : slash == 0               ? std::string("/")
                                                 : failed.target.substr(0, slash);
    }
    return failed;
  }
  return target().flushReplacedFolders();
}

HostResult FaultInjectingFileSystem::checkReplacement(const std::string& path) {
  if (HostError error = enter(FileCall::kCheckReplacement, path); error != HostError::kNone) {
    return HostResult{error};
  }
  return target().checkReplacement(path);
}

}  // namespace arealist::testing
