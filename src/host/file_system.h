// The host's file system in the program's own terms: what the file services and the
// text files need of a host, and nothing of how one host or another does it. Each
// host has one implementation (host/posix, host/win32); tests use a fake of this interface, or a
// wrapper around a real host that forwards every call (forwarding_file_system.h) and
// changes only the calls it means to.
//
// Paths are host paths, formed by the DOS-name resolution of the file layer with the
// rules the host gives (paths()). Every path a call is given goes through the host's
// one path rule: a symbolic link on any part of it that another user may have
// planted is never followed, on the reading side (refused as a file that may not be
// read) and on the writing side (refused as access is). Every call that can fail
// says how in one vocabulary, HostError, saved at once after the host's own call;
// host_errors.h turns it into the DOS error code or the ErrorNumber the program
// reports. Nothing here throws, prompts or prints.
//
// Handles belong to the caller. A file opened is closed by the caller. A replacement
// begun is committed or abandoned by the caller, and both end its handle whatever
// their outcome; close does not end a replacement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace arealist {

class HostPaths;

// Why a host call failed. Each value is one way the program tells failures apart:
// its DOS error code and its ErrorNumber (host_errors.h).
enum class HostError : std::uint8_t {
  kNone,
  kNotFound,            // the entry the path names is not there
  kPathNotFound,        // a directory on the way is not there, or is a file
  kNameTooLong,         // a name or path longer than the host takes
  kInvalidArgument,     // a name or a position the host cannot take
  kTooManyOpenFiles,    // no handle left, for the process or the system
  kAccessDenied,        // no permission, or a read-only file system
  kIsADirectory,        // a directory where a file is wanted
  kBadHandle,           // a handle that is not open, or not open for that call
  kOutOfMemory,         // the host has no memory left for the call
  kNoDevice,            // the device or drive is not there
  kNoMedium,            // the drive holds no medium
  kBusy,                // the file or device is in use
  kRunningProgram,      // the file is a program being run
  kDiskFull,            // no room left on the disk, or in the user's quota
  kFileTooLarge,        // a write past the largest size the system lets the file grow to
  kCrossDevice,         // a rename between two file systems
  kBeyondDosSize,       // a file larger than a DOS file can be (2 GiB or more)
  kNoWorkingDirectory,  // the process's working directory cannot be found (removed)
  kIoError,             // an input/output error, and every failure without a nearer word
};

// The outcome of a call without a value.
struct HostResult {
  HostError error = HostError::kNone;
  bool ok() const { return error == HostError::kNone; }
};

// The outcome of a call with a value; `value` is meaningful only when ok().
template <class T>
struct HostValue {
  T value{};
  HostError error = HostError::kNone;
  bool ok() const { return error == HostError::kNone; }
};

enum class EntryKind : std::uint8_t { kRegular, kDirectory, kOther };

// Which file an entry is: two names of one identity lead to the same file, whatever
// way they take there (a link, another directory, another drive). Its numbers mean
// nothing else. A host that cannot tell leaves it unknown, and an unknown identity is
// the same as no other.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool known() const { return volume != 0 || file != 0; }
};

inline bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.known() && a.volume == b.volume && a.file == b.file;
}

// What a name stands for: a file (its size in bytes), a directory, or something else
// (a device, a pipe), and which one it is.
struct EntryInfo {
  EntryKind kind = EntryKind::kRegular;
  std::int64_t size = 0;
  FileIdentity identity;
};

// The outcome of flushing the folders of replacements: on failure, the folder whose
// flush failed, as a host path, and the target of a replacement put in place there,
// as the caller named it to beginReplacement.
struct FolderFlushResult {
  HostError error = HostError::kNone;
  std::string folder;
  std::string target;
  bool ok() const { return error == HostError::kNone; }
};

// An entry of a directory listing: its name, and which file it is when the listing
// tells.
struct DirectoryEntry {
  std::string name;
  FileIdentity identity;
};

// An open file or a replacement in progress.
enum class FileHandle : int {};

enum class FileAccess : std::uint8_t { kRead, kWrite, kReadWrite };

// The sharing part of the DOS open mode: what others who open the same file may do
// while it is open. A host without share modes lets every opener do everything.
enum class FileSharing : std::uint8_t {
  kCompatibility,
  kDenyAll,
  kDenyWrite,
  kDenyRead,
  kDenyNone,
};

class HostFileSystem {
 public:
  virtual ~HostFileSystem() = default;

  // How DOS names become this host's paths; lives as long as the file system.
  virtual const HostPaths& paths() = 0;
  // The value of the environment variable `name`; nullopt when it is not defined.
  virtual std::optional<std::string> environment(const std::string& name) = 0;

  // The process's current directory, as an absolute path. kNoWorkingDirectory when it
  // has been removed or cannot be reached: never kNotFound, since no file is missing.
  virtual HostValue<std::string> workingDirectory() = 0;
  // The names of a directory's entries, "." and ".." left out, in no set order.
  virtual HostValue<std::vector<std::string>> listDirectory(const std::string& path) = 0;
  // The same listing with each entry's identity where the listing itself tells it (a
  // regular file's, on a host whose listings carry it); unknown elsewhere, where
  // lookUp tells. A host whose listings tell nothing more gives listDirectory's names.
  virtual HostValue<std::vector<DirectoryEntry>> listEntries(const std::string& path);
  // What `path` names, symbolic links followed; kNotFound when nothing. A link at the
  // end of the path that the host does not follow (one that may have been planted) is
  // kOther, something that is no file to the program.
  virtual HostValue<EntryInfo> lookUp(const std::string& path) = 0;

  // Opens an existing file; one that is a directory is kIsADirectory, one that is no
  // regular file of an ordinary file system (a device, a FIFO, a file of the kernel's
  // own) or that the host may not reach is kAccessDenied. The open never waits for
  // another program, but for one that must first give the file up. The handle is
  // not inherited by programs the process starts.
  virtual HostValue<FileHandle> open(const std::string& path, FileAccess access,
                                     FileSharing sharing) = 0;
  // Reads up to `count` bytes from the file position, which moves on; the value is
  // the number read, 0 at the end of the file.
  virtual HostValue<std::size_t> read(FileHandle handle, char* buffer, std::size_t count) = 0;
  // Writes up to `count` bytes at the file position, which moves on; the value is
  // the number written, which may be fewer.
  virtual HostValue<std::size_t> write(FileHandle handle, const char* data, std::size_t count) = 0;
  // The file's length in bytes; the position stays where it is.
  virtual HostValue<std::int64_t> size(FileHandle handle) = 0;
  // Moves the file position to `offset` bytes from the start.
  virtual HostResult seek(FileHandle handle, std::int64_t offset) = 0;
  // Closes an opened file. The handle is gone even when an error is reported.
  virtual HostResult close(FileHandle handle) = 0;

  // Begins a new file that is to take the place of `target`: an existing file, or a
  // name not yet taken in an existing directory. The handle takes writes; the target
  // stays as it is until the commit.
  virtual HostValue<FileHandle> beginReplacement(const std::string& target) = 0;
  // Ends the writing of a replacement: the new file takes what the host keeps of the
  // old one, and its bytes start on their way to the disk without the call waiting for
  // them, so that the caller can go on writing the next file meanwhile. Nothing is in
  // place yet and nothing is promised to be on the disk; the replacement is still
  // committed or abandoned, and its caller writes no more to it (a host takes a later
  // write, but nothing promises its bytes reach the disk with the others). A host that
  // cannot start the write-back on its own leaves all of it to the commit. On failure the
  // replacement is as it was before the call, to be abandoned.
  virtual HostResult finishReplacement(FileHandle handle) = 0;
  // Puts the bytes written in place of the target, at once and whole, keeping what
  // the host keeps of the old file; they are on the disk when the call returns (the
  // commit waits for the write-back that finishReplacement started, or does all of
  // the work itself when the replacement was not finished). On failure nothing has
  // changed: the target is as it was and nothing is left of the new file. Either way
  // the handle is gone.
  virtual HostResult commitReplacement(FileHandle handle) = 0;
  // Gives the replacement up: the target is as it was, the new file is removed as
  // far as the host lets it be, and the handle is gone. Cannot fail.
  virtual void abandonReplacement(FileHandle handle) noexcept = 0;
  // Makes the replacements committed since the last call survive a crash as their
  // bytes do: each folder a replacement was put in place in is flushed to the disk,
  // once, a folder the process may not read included (the host finds another way).
  // Every folder is flushed even after one has failed; the first failure is given,
  // with that folder. A host whose replacement is durable by itself does nothing.
  virtual FolderFlushResult flushReplacedFolders() = 0;
  // Whether a replacement of `target` could begin: the answer beginReplacement would
  // give, found without making or changing anything (for a check that must leave the
  // disk as it is).
  virtual HostResult checkReplacement(const std::string& target) = 0;
};

inline HostValue<std::vector<DirectoryEntry>> HostFileSystem::listEntries(const std::string& path) {
  HostValue<std::vector<std::string>> names = listDirectory(path);
  HostValue<std::vector<DirectoryEntry>> entries;
  entries.error = names.error;
  for (std::string& name : names.value) {
    entries.value.push_back(DirectoryEntry{std::move(name), {}});
  }
  return entries;
}

}  // namespace arealist
