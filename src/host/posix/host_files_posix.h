// The host file system on POSIX: each call is the one system call it names, with
// errno saved at once. Every handle is opened close-on-exec.
//
// One exception: a directory that has not changed for a while is listed once and its
// names kept, with the identity and the modification and change times its status
// showed then. A later listing takes the status again and gives the kept names only
// while all of these are the same: any entry made, removed or renamed in it, and any
// change of its permissions, moves its times on. A directory whose times are recent
// is always listed afresh, since a change within one tick of the file system's clock
// would leave them as they were. So a listing is always what the disk holds, and a
// board's header files, looked up for every group of every display file, cost one
// status call each time in place of a whole listing.
//
// The temporary files being written are also kept in fixed slots outside the heap,
// so that a signal handler of the host layer can remove them with
// removePendingTempFiles() before the process dies.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/file_system.h"

namespace arealist {

class PosixFileSystem : public HostFileSystem {
 public:
  // `settledSeconds`: how old both times of a directory must be before its listing is
  // kept.
  explicit PosixFileSystem(std::int64_t settledSeconds = 2) : settledSeconds_(settledSeconds) {}

  std::optional<std::string> environment(const std::string& name) override;
  bool runningAsRoot() override;
  HostValue<std::string> workingDirectory() override;
  HostValue<std::vector<std::string>> listDirectory(const std::string& path) override;
  HostValue<HostEntryInfo> status(const std::string& path) override;
  HostValue<HostEntryInfo> linkStatus(const std::string& path) override;
  HostValue<std::string> readLink(const std::string& path) override;
  HostValue<int> open(const std::string& path, OpenIntent intent,
                      std::uint32_t createMode = 0600) override;
  HostValue<HostEntryInfo> handleStatus(int handle) override;
  HostValue<std::int64_t> read(int handle, char* buffer, std::size_t count) override;
  HostValue<std::int64_t> write(int handle, const char* data, std::size_t count) override;
  HostValue<std::int64_t> seek(int handle, std::int64_t offset, SeekFrom from) override;
  HostResult sync(int handle) override;
  HostResult changeMode(int handle, std::uint32_t mode) override;
  HostResult changeOwner(int handle, std::uint32_t owner, std::uint32_t group) override;
  HostResult close(int handle) override;
  HostResult rename(const std::string& from, const std::string& to) override;
  HostResult unlink(const std::string& path) override;
  void notePendingTemp(const std::string& path) override;
  void forgetPendingTemp(const std::string& path) override;

 private:
  // What a directory's status showed when its names were listed.
  struct DirectoryState {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
    bool operator==(const DirectoryState&) const = default;
  };
  struct KeptListing {
    DirectoryState state;
    std::vector<std::string> names;
  };

  std::int64_t settledSeconds_;
  std::map<std::string, KeptListing> listings_;
};

// Unlinks every temporary file still noted as pending. Async-signal-safe: it reads
// only fixed slots and calls only unlink(2); errno is kept as it was. A signal
// handler calls it before re-raising the signal.
void removePendingTempFiles() noexcept;

}  // namespace arealist
