// The host file system: every host call that the file services and the text files
// make, behind one interface, so tests can use a fake or fail a chosen call.
//
// Paths here are host paths (on POSIX: absolute or relative to the working
// directory, '/' separated); the DOS-name resolver of the file layer produces them.
// Every call that can fail returns the errno it met, saved at once after the host
// call, in `error` (0 on success). Nothing here throws, prompts or prints; the file
// layer turns the errno into a DOS error code or an ErrorNumber (host_errors.h).
//
// The caller owns the handles it opens and closes each one itself. The host keeps no
// state of the caller's besides its handles and the pending temporary files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace arealist {

// The outcome of a host call without a value.
struct HostResult {
  int error = 0;
  bool ok() const { return error == 0; }
};

// The outcome of a host call with a value; `value` is meaningful only when ok().
template <class T>
struct HostValue {
  T value{};
  int error = 0;
  bool ok() const { return error == 0; }
};

enum class HostEntryType { kRegular, kDirectory, kSymlink, kOther };

// What stat/lstat tell of an entry.
struct HostEntryInfo {
  HostEntryType type = HostEntryType::kRegular;
  std::int64_t size = 0;
  // Permission bits (07777).
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

// What an open is for. Every handle is close-on-exec.
enum class OpenIntent {
  kRead,       // an existing file, read only
  kWrite,      // an existing file, write only
  kReadWrite,  // an existing file, read and write
  kCreateNew,  // a new file, write only; fails with EEXIST when the name is taken
};

enum class SeekFrom { kStart, kCurrent, kEnd };

// Host calls that can fail, one per member function below: a fake can fail a chosen
// one and counts them.
enum class HostCall {
  kWorkingDirectory,
  kListDirectory,
  kStatus,
  kLinkStatus,
  kReadLink,
  kOpen,
  kHandleStatus,
  kRead,
  kWrite,
  kSeek,
  kSync,
  kChangeMode,
  kChangeOwner,
  kClose,
  kRename,
  kUnlink,
};
inline constexpr int kHostCallKinds = 16;

class HostFileSystem {
 public:
  virtual ~HostFileSystem() = default;

  // The value of the environment variable `name`; nullopt when it is not defined.
  virtual std::optional<std::string> environment(const std::string& name) = 0;
  // True when the process runs with the privileges to give a file any owner.
  virtual bool runningAsRoot() = 0;

  // The absolute path of the working directory.
  virtual HostValue<std::string> workingDirectory() = 0;
  // The names of the entries of a directory, without "." and "..", in no set order.
  virtual HostValue<std::vector<std::string>> listDirectory(const std::string& path) = 0;
  // stat: the entry a path names, symbolic links followed.
  virtual HostValue<HostEntryInfo> status(const std::string& path) = 0;
  // lstat: the entry itself, a symbolic link not followed.
  virtual HostValue<HostEntryInfo> linkStatus(const std::string& path) = 0;
  // The text of a symbolic link.
  virtual HostValue<std::string> readLink(const std::string& path) = 0;

  // Opens `path`; the value is the host handle. `createMode` gives the permission
  // bits of a file created by kCreateNew.
  virtual HostValue<int> open(const std::string& path, OpenIntent intent,
                              std::uint32_t createMode = 0600) = 0;
  // fstat of an open handle.
  virtual HostValue<HostEntryInfo> handleStatus(int handle) = 0;
  // Reads up to `count` bytes; the value is the number read, 0 at the end.
  virtual HostValue<std::int64_t> read(int handle, char* buffer, std::size_t count) = 0;
  // Writes up to `count` bytes; the value is the number written (may be short).
  virtual HostValue<std::int64_t> write(int handle, const char* data, std::size_t count) = 0;
  // Moves the position; the value is the new position from the start.
  virtual HostValue<std::int64_t> seek(int handle, std::int64_t offset, SeekFrom from) = 0;
  // fsync: the file's data is on the disk.
  virtual HostResult sync(int handle) = 0;
  // fchmod and fchown of an open handle.
  virtual HostResult changeMode(int handle, std::uint32_t mode) = 0;
  virtual HostResult changeOwner(int handle, std::uint32_t owner, std::uint32_t group) = 0;
  virtual HostResult close(int handle) = 0;

  // rename: `to` is replaced at once, if it exists.
  virtual HostResult rename(const std::string& from, const std::string& to) = 0;
  virtual HostResult unlink(const std::string& path) = 0;

  // A temporary file is being written at `path`: should the process be ended by a
  // signal, the host removes it (see removePendingTempFiles of the POSIX host).
  // forgetPendingTemp is called once it is renamed into place or removed.
  virtual void notePendingTemp(const std::string& path) = 0;
  virtual void forgetPendingTemp(const std::string& path) = 0;
};

}  // namespace arealist
