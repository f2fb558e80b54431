// A file system that keeps, beside what the process sees, what a power cut would leave
// on the disk, by the pessimistic rules of POSIX: a file's bytes only as far as they
// were flushed, and a name made, renamed or removed in a folder only once that folder
// was flushed. It stands in front of an in-memory file system that holds what the
// process sees, and follows the replacements the process makes through it:
//
//   beginReplacement  a new file of its own name beside the target, empty, unflushed
//   write             the new file's bytes, unflushed
//   finishReplacement nothing is on the disk yet: the write-back may not have begun
//   commitReplacement the new file's bytes and bits flushed, then renamed over the
//                     target; its folder is noted for the next folder flush
//   abandonReplacement the new file's name removed
//   flushReplacedFolders every noted folder flushed: its names as the process sees them
//
// What survives a cut is read in two ways: with the names as the folders were last
// flushed (the pessimistic reading, in which nothing the process renamed since is
// kept), and with every name as the process saw it but still only the bytes flushed
// (names that reached the disk before their folder was flushed, as a journal may
// write them on its own). A sound run leaves a display file old or new, whole, in
// both. The files there before the double was made count as on the disk.
//
// A new file that a cut leaves behind is one of this double's, and a later double
// (a later run, generation + 1) removes those of earlier generations from a folder
// before its first new file there, as a host removes the new files of killed runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/forwarding_file_system.h"
#include "testing/fake_host_files.h"

namespace arealist::testing {

class PowerCutFileSystem : public ForwardingFileSystem {
 public:
  // `seen` holds what the process sees, and the files on the disk when the double is
  // made. `generation` tells this double's new files from those of earlier ones.
  explicit PowerCutFileSystem(FakeFileSystem& seen, int generation = 1);

  // A file as a cut would leave it: its bytes and its permission bits.
  struct StoredFile {
    std::shared_ptr<const std::string> bytes;
    std::uint32_t mode = 0;
    const std::string& text() const { return *bytes; }
  };
  // Every regular file a cut would leave, by its path.
  using Disk = std::map<std::string, StoredFile>;
  enum class Names : std::uint8_t {
    kAsFlushed,  // each folder's names as it was last flushed
    kAsSeen,     // every name as the process saw it
  };
  // What a power cut at this moment would leave.
  Disk survivors(Names names) const;
  // Bumped by every call that changed what a cut would leave in either reading.
  long changes() const { return changes_; }

  // The host calls made so far, and a hook called after each with their number.
  long calls() const { return calls_; }
  std::function<void(long)> afterCall;

  // Mounts what survived: the regular files of `into` are replaced by those of `disk`;
  // its directories, environment and working directory stay.
  static void mount(const Disk& disk, FakeFileSystem& into);
  // Whether `path` names one of the new files of a double's replacements.
  static bool isNewFile(const std::string& path);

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
  FolderFlushResult flushReplacedFolders() override;
  HostResult checkReplacement(const std::string& target) override;

 private:
  // A file's bytes and bits as the process sees them and as last flushed (none: never).
  struct Inode {
    std::string bytes;
    std::uint32_t mode = 0;
    std::shared_ptr<const std::string> flushed;
    std::uint32_t flushedMode = 0;
  };
  struct Replacement {
    std::string target;
    std::string newFile;
    std::shared_ptr<Inode> inode;
  };
  using Names_ = std::map<std::string, std::shared_ptr<Inode>>;

  // Counts a call and calls the hook.
  void noteCall() {
    ++calls_;
    if (afterCall) {
      afterCall(calls_);
    }
  }
  // The same for a call that gives `value` back.
  template <class Value>
  Value counted(Value value) {
    noteCall();
    return value;
  }
  // Removes the new files of earlier generations from `folder`, once.
  void sweep(const std::string& folder);
  void flushFolder(const std::string& folder);

  FakeFileSystem& seen_;
  int generation_;
  int newFiles_ = 0;
  long calls_ = 0;
  long changes_ = 0;
  Names_ seenNames_;
  Names_ flushedNames_;
  std::map<FileHandle, Replacement> replacements_;
  std::vector<std::string> replacedFolders_;
  std::set<std::string> swept_;
};

}  // namespace arealist::testing
