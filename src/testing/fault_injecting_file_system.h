// A file system that fails chosen calls of another one: the n-th call of the run,
// every call from the n-th on, the n-th call of one kind (and optionally every later
// one), or every call of one kind on one path (a file gone bad: each caller meets the
// same error there, however often it asks). It wraps any file system, the fake one or the real
// host, so the same faults can hit a real disk.
//
// Every host call that can fail is counted and logged with the path it named (for a
// call on a handle, the path the handle was opened by), and the handles it gave out
// and that are still open are known, so a test can walk a fault over every call of a
// whole run and check that nothing is left open.
//
// A call that is failed does not reach the wrapped file system, with two exceptions
// that keep it holding nothing the caller no longer has: a failed close still closes
// (as a host's close does), and a failed commit abandons the replacement (so nothing
// is left of it, as a failed commit promises). A failed finish leaves the replacement
// as it was, to be abandoned. An abandon cannot fail: it is counted and always
// forwarded. A flush that is failed names the folder of the first replacement
// committed since the last flush.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/forwarding_file_system.h"

namespace arealist::testing {

// The host calls that are counted, one per call of the interface that can fail.
enum class FileCall : std::uint8_t {
  kWorkingDirectory,
  kListDirectory,
  kLookUp,
  kOpen,
  kRead,
  kWrite,
  kSize,
  kSeek,
  kClose,
  kBeginReplacement,
  kCommitReplacement,
  kAbandonReplacement,
  kFlushReplacedFolders,
  kCheckReplacement,
  kFinishReplacement,
};
inline constexpr std::size_t kFileCallKinds = 15;

// The name of a call kind and of a host error, for test messages.
const char* fileCallName(FileCall call);
const char* hostErrorName(HostError error);

// The errors a call of kind `call` can meet on a real system, for walks that fail
// each call of a run in turn with each of them.
std::vector<HostError> errorsOfRealHosts(FileCall call);

class FaultInjectingFileSystem : public ForwardingFileSystem {
 public:
  explicit FaultInjectingFileSystem(HostFileSystem& target) : ForwardingFileSystem(target) {}

  // Call `n` of the run (counted from 1) fails with `error`.
  void failCall(long n, HostError error);
  // Every call from call `n` on fails with `error`.
  void failFromCall(long n, HostError error);
  // The `nth` call of kind `call` fails with `error`, and with `andLater` every later
  // one too.
  void failOperation(FileCall call, HostError error, long nth = 1, bool andLater = false);
  // Every call of kind `call` that names `subject` (for a call on a handle: the path
  // it was opened by) fails with `error`.
  void failOperationOn(FileCall call, const std::string& subject, HostError error);
  void clearFaults();

  // One counted call: its kind, the path it named and the error it was failed with
  // (kNone: it was forwarded as it is).
  struct CallRecord {
    FileCall call;
    std::string subject;
    HostError error = HostError::kNone;
  };
  long calls() const { return static_cast<long>(callLog_.size()); }
  // Every counted call so far, in order: entry n - 1 is call n.
  const std::vector<CallRecord>& callLog() const { return callLog_; }
  long callsOf(FileCall call) const { return callsOf_[static_cast<std::size_t>(call)]; }
  // The files opened and the replacements begun through this wrapper and not yet
  // ended, and the paths they were opened by.
  int openHandles() const { return static_cast<int>(open_.size()); }
  std::vector<std::string> openHandlePaths() const;

  HostValue<std::string> workingDirectory() override;
  HostValue<std::vector<std::string>> listDirectory(const std::string& path) override;
  // Counted as a listing (kListDirectory).
  HostValue<std::vector<DirectoryEntry>> listEntries(const std::string& path) override;
  HostValue<EntryInfo> lookUp(const std::string& path) override;
  HostValue<FileHandle> open(const std::string& path, FileAccess access,
                             FileSharing sharing) override;
  HostValue<std::size_t> read(FileHandle handle, char* buffer, std::size_t count) override;
  HostValue<std::size_t> write(FileHandle handle, const char* data, std::size_t count) override;
  HostValue<std::int64_t> size(FileHandle handle) override;
  HostResult seek(FileHandle handle, std::int64_t offset) override;
  HostResult close(FileHandle handle) override;
  HostValue<FileHandle> beginReplacement(const std::string& target) override;
  HostResult finishReplacement(FileHandle handle) override;
  HostResult commitReplacement(FileHandle handle) override;
  void abandonReplacement(FileHandle handle) noexcept override;
  FolderFlushResult flushReplacedFolders() override;
  HostResult checkReplacement(const std::string& target) override;

 private:
  struct Fault {
    std::optional<FileCall> call;  // nullopt: any call
    long nth = 1;
    bool andLater = false;
    HostError error = HostError::kNone;
    std::optional<std::string> subject;  // nullopt: any path
  };

  // Counts and logs a call; the error to fail it with, kNone to forward it.
  HostError enter(FileCall call, std::string subject);
  // The same for a call on a handle, named by the path it was opened by.
  HostError enter(FileCall call, FileHandle handle);
  // Notes a handle given out for `path`, when there is one.
  template <class Value>
  Value opened(Value value, const std::string& path) {
    if (value.ok()) {
      open_[value.value] = path;
    }
    return value;
  }

  std::vector<Fault> faults_;
  std::vector<CallRecord> callLog_;
  std::array<long, kFileCallKinds> callsOf_{};
  std::map<FileHandle, std::string> open_;
  // The targets of the replacements committed since the last flush of their folders.
  std::vector<std::string> committedSinceFlush_;
};

}  // namespace arealist::testing
