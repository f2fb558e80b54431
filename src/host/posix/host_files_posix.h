// The host file system on POSIX: each call is the system call it names, with errno
// saved at once and turned into a HostError (posix_errors.h). Every handle is the
// file descriptor, opened close-on-exec. Paths are those of one '/'-separated tree
// (SlashPaths). The sharing part of an open is ignored: POSIX has no share modes, and
// every opener may read and write.
//
// One exception: a directory that has not changed for a while is listed once and its
// names kept (with the identities of its files, once they were asked for), with the
// identity and the modification and change times its status showed then. A later
// listing takes the status again and gives the kept names only while all of these are
// the same: any entry made, removed or renamed in it, and any change of its
// permissions, moves its times on. A directory whose times are recent is always
// listed afresh, since a change within one tick of the file system's clock would
// leave them as they were. So a listing is always what the disk holds, and a board's
// header files, looked up for every group of every display file and checked against
// every display file, cost a walk of the path and its status each time in place of a
// whole listing.
//
// Every path is walked by the host's one path rule (path_walk_posix.h): a symbolic
// link on any part of it is followed only when it may be trusted (its folder is
// writable by its owner alone, and the link is the running user's or that folder's
// owner's), and what was judged is what is used: files are opened, listed, made,
// renamed and removed relative to the descriptor of the folder the walk ended in.
// A link that may have been planted is never followed: opening through it, listing
// through it or replacing through it is kAccessDenied, and looking it up shows
// something that is no file (kOther).
//
// Opening: only a regular file of an ordinary file system is opened (a directory is
// kIsADirectory; a device, FIFO or socket, and a file of the kernel's own file
// systems, /proc, /sys and the like, whose reads may wait without end or give what
// the kernel holds, is kAccessDenied, as a file that may not be read). The last part
// is judged by a descriptor that opens nothing, then opened without following a link
// and without waiting (O_NONBLOCK, then cleared), and must be the file judged. An
// open refused because another program holds a lease on the file (a file server
// that must first give it up) is made once more, waiting for it.
//
// A replacement: a trusted link at the target is followed to the file it names. A
// directory there is kIsADirectory; a device, FIFO or socket, a file without any write
// permission bit (the DOS read-only attribute, which binds root too), a file the file
// system keeps from change (immutable or append-only) and a folder that keeps its
// names (immutable or append-only) are kAccessDenied. The check of a replacement
// (checkReplacement) makes the same judgement, then asks whether the folder takes a
// new file.
//
// The new file is made beside the file it replaces, under a name of its own that
// nobody can guess: ".arealist-" and 12 random characters (a-z, 2-7), so it fits
// wherever the target's own name fits. It is created exclusively, with the bits
// 0600, so that no one else can open it while it is written, and locked (flock) for
// as long as it exists. The commit gives it the old file's owner (when running as
// root) and bits, or for a file that was not there the bits the process gives new
// files, flushes it to the disk and renames it over the target while it is still
// open, and so still locked; a failure on the way removes it. A replacement that is
// finished first gets its owner and bits then, its bytes start for the disk (on
// Linux, sync_file_range(SYNC_FILE_RANGE_WRITE), which returns without waiting;
// another POSIX system starts nothing), and its flush (fsync, which also makes the
// owner and bits durable) is asked of a thread of flushes (data_flushes.h), so that
// it runs while the next file is written; the commit waits for that flush before the
// rename. Before its first new file in a folder the file system removes the new
// files that killed runs left there: a regular file whose name has that form and
// whose lock can be taken, since every run holds the lock of its new file for as
// long as the file is there, whatever host or process namespace it runs in. The new
// files being written are kept in fixed slots outside the heap, so that a signal
// handler of the host layer can remove them with removePendingTempFiles() before the
// process dies.
//
// The folders of the replacements put in place are flushed by flushReplacedFolders:
// each is held open for reading from the beginning of its first replacement (through
// the descriptor the walk held) and synced by that descriptor; a folder that may be
// searched but not read is made durable by syncing its whole file system (syncfs)
// through a descriptor of the file put in place there, kept from the commit for that
// purpose.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/file_system.h"
#include "host/posix/data_flushes.h"
#include "host/posix/path_walk_posix.h"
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
  // A regular file's identity is the one its status gives, as lookUp gives it; a
  // link's and a folder's is unknown. Kept with the listing while it is kept.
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
    std::vector<DirectoryEntry> entries;
    // The entries' identities have been taken.
    bool identified = false;
  };
  // What a replacement keeps of the file it replaces.
  struct OldFile {
    std::uint32_t mode = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
  };
  // What a replacement of a path would take the place of: the folder it is made in
  // and the name there (every link on the way judged), and the old file when there
  // is one. beginReplacement and checkReplacement judge by it alike.
  struct ReplacementPlan {
    posix::WalkedFolder folder;
    // The folder is held open for reading (not only as a path).
    bool folderReadable = false;
    std::string name;
    std::optional<OldFile> old;
  };
  // A replacement in progress: the plan, the new file's name beside the target and
  // the target as the caller named it.
  struct Replacement {
    ReplacementPlan plan;
    std::string temp;
    std::string target;
    // The new file has its owner and bits, and its bytes have started for the disk.
    bool finished = false;
  };
  // A folder a replacement was put in place in, until it is flushed: a descriptor of
  // it opened for reading, or, where it may not be read, one of the file put in place
  // there, whose whole file system is then synced.
  struct ReplacedFolder {
    std::pair<std::uint64_t, std::uint64_t> identity;
    std::string path;
    std::string target;
    posix::Descriptor flushable;
    bool wholeFileSystem = false;
  };

  // The listing of `path`, kept or read afresh; with `identified`, the regular files'
  // identities too.
  HostValue<std::vector<DirectoryEntry>> listing(const std::string& path, bool identified);
  static HostValue<ReplacementPlan> planReplacement(const std::string& target);
  // The new file's owner and bits, and its bytes started for the disk.
  static HostError finishNewFile(int fd, const Replacement& replacement);
  // The new file, finished, on the disk and renamed over the target.
  HostError putInPlace(int fd, const Replacement& replacement);
  // Notes the folder of a replacement just put in place, taking its descriptor, and
  // that of the new file (`newFile`) should the folder be unreadable.
  void noteReplacedFolder(Replacement& replacement, posix::Descriptor newFile);
  // Removes, once per folder, the new files that killed runs left in `folder`.
  void sweepOnce(const posix::WalkedFolder& folder);
  // Gives the replacement `replacement` up, as abandonReplacement does; the destructor
  // gives up every replacement left through it, never through a virtual function.
  void giveUp(std::map<int, Replacement>::iterator replacement) noexcept;

  SlashPaths paths_;
  std::int64_t settledSeconds_;
  std::map<std::string, KeptListing> listings_;
  // The replacements in progress, by the descriptor of their new file.
  std::map<int, Replacement> replacements_;
  // The flushes of the finished new files, made ahead of their commits.
  DataFlushes flushes_;
  // The folders replacements were put in place in since the last flush of them.
  std::vector<ReplacedFolder> replacedFolders_;
  // The folders swept of the new files of killed runs, by device and inode.
  std::set<std::pair<std::uint64_t, std::uint64_t>> swept_;
};

// The name of a new file with `random` (12 characters a-z, 2-7) as its random part.
std::string temporaryFileName(const std::string& random);

// Unlinks every new file of a replacement still in progress. Async-signal-safe: it
// reads only fixed slots and calls only unlinkat(2); errno is kept as it was. A signal
// handler calls it before re-raising the signal.
void removePendingTempFiles() noexcept;

}  // namespace arealist
