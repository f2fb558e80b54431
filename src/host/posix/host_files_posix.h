// The host file system on POSIX: each call is the system call it names, with errno
// saved at once and turned into a HostError (posix_errors.h). Every handle is the
// file descriptor, opened close-on-exec. Paths are those of one '/'-separated tree
// (SlashPaths). The sharing part of an open is ignored: POSIX has no share modes, and
// every opener may read and write.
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
// Opening: only a regular file is opened (a directory is kIsADirectory; a device,
// FIFO or socket is kAccessDenied, as a file that may not be read). It is looked at
// before the open and opened without waiting (O_NONBLOCK, then cleared), so that a
// FIFO put in its place meanwhile cannot hang the run, and looked at again once open.
// An open refused because another program holds a lease on the file (a file server
// that must first give it up) is made once more, waiting for it.
//
// A replacement: a symbolic link at the target's path is followed (to the file it
// names, up to 40 links) only when it may be trusted: the folder that holds it is
// writable by its owner alone (neither by the group nor by others), and the link
// belongs to the user running the program or to that folder's owner. Any other link
// is refused (kAccessDenied) before anything is written, since a user who may write
// the folder could have planted it to make the run write wherever that user chose.
// A directory there is kIsADirectory; a device, FIFO or socket, or a file without any
// write permission bit (the DOS read-only attribute, which binds root too), is
// kAccessDenied.
//
// The new file is made beside the file it replaces, under a name of its own that nobody
// can guess: ".arealist-", a tag of this host (8 hex digits), "-", the process ID, "-"
// and 12 random characters (a-z, 2-7), so it fits wherever the target's own name fits.
// It is created exclusively, with the bits 0600, so that no one else can open it while
// it is written. The commit gives it the old file's owner (when running as root) and
// bits, or for a file that was not there the bits the process gives new files, flushes
// it to the disk, closes it and renames it over the target; a failure on the way
// removes it. A replacement that is finished first gets its owner and bits then, its
// bytes start for the disk (on Linux, sync_file_range(SYNC_FILE_RANGE_WRITE), which
// returns without waiting; another POSIX system starts nothing), and its flush (fsync,
// which also makes the owner and bits durable) is asked of a thread of flushes
// (data_flushes.h), so that it runs while the next file is written; the commit waits
// for that flush before the rename. Before its first new file in a folder the file
// system removes the new files that runs of this program on this host left there when
// they were killed: a regular file whose name has that form, this host's tag and the ID
// of a process that no longer exists, and no other file. The new files being written
// are kept in fixed slots outside the heap, so that a signal handler of the host layer
// can remove them with removePendingTempFiles() before the process dies.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "host/posix/data_flushes.h"
#include "host/slash_paths.h"

namespace arealist {

class PosixFileSystem : public HostFileSystem {
 public:
  // `settledSeconds`: how old both times of a directory must be before its listing is
  // kept.
  explicit PosixFileSystem(std::int64_t settledSeconds = 2) : settledSeconds_(settledSeconds) {}
  // Abandons the replacements still in progress.
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  const HostPaths& paths() override { return paths_; }
  std::optional<std::string> environment(const std::string& name) override;
  HostValue<std::string> workingDirectory() override;
  HostValue<std::vector<std::string>> listDirectory(const std::string& path) override;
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
  HostResult flushReplacedFolders() override;
  HostResult checkReplacement(const std::string& path) override;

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
  // What a replacement keeps of the file it replaces.
  struct OldFile {
    std::uint32_t mode = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
  };
  struct Replacement {
    std::string target;
    std::string temp;
    std::optional<OldFile> old;
    // The new file has its owner and bits, and its bytes have started for the disk.
    bool finished = false;
  };

  // The new file's owner and bits, and its bytes started for the disk.
  static HostError finishNewFile(int fd, const Replacement& replacement);
  // The new file, finished, on the disk, closed and renamed over the target; the
  // descriptor is closed whatever the outcome.
  HostError putInPlace(int fd, const Replacement& replacement);
  void noteReplacedFolder(const std::string& target);
  // Removes, once per folder, the new files that killed runs left in `folder`.
  void sweepOnce(const std::string& folder);

  SlashPaths paths_;
  std::int64_t settledSeconds_;
  std::map<std::string, KeptListing> listings_;
  // The replacements in progress, by the descriptor of their new file.
  std::map<int, Replacement> replacements_;
  // The flushes of the finished new files, made ahead of their commits.
  DataFlushes flushes_;
  // The folders replacements were put in place in since the last flush of them.
  std::vector<std::string> replacedFolders_;
  // The folders swept of the new files of killed runs.
  std::set<std::string> swept_;
};

// The name of a new file made by process `pid` on this host, with `random` (12
// characters a-z, 2-7) as its random part. A file of that name in a folder where a
// replacement is begun is removed when no process `pid` exists.
std::string temporaryFileName(long pid, const std::string& random);

// Unlinks every new file of a replacement still in progress. Async-signal-safe: it
// reads only fixed slots and calls only unlink(2); errno is kept as it was. A signal
// handler calls it before re-raising the signal.
void removePendingTempFiles() noexcept;

}  // namespace arealist
