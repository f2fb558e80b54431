// An in-memory host file system for tests: a tree of directories, files and symbolic
// links with permission bits, an environment and a working directory, that follows
// POSIX semantics closely enough for the file layer (an open handle keeps its file
// through rename and unlink; rename replaces its target at once).
//
// Faults: any counted host call (every member of HostCall) can be made to fail with
// a chosen errno: the n-th call of the run, every call from the n-th on, or the n-th
// call of one kind (and optionally every later one). The calls of each kind and the
// open handles are counted, so a test can walk a fault over every call of a whole run
// and check that nothing is left open. Building and inspecting the tree (addFile,
// contents, ...) are not host calls: they are never counted and never fail.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/file_system.h"

namespace arealist {

class FakeFileSystem : public HostFileSystem {
 public:
  FakeFileSystem();

  // Building the tree: missing parent directories are created (mode 0755).
  void addDirectory(const std::string& path, std::uint32_t mode = 0755);
  void addFile(const std::string& path, std::string contents, std::uint32_t mode = 0644,
               std::uint32_t owner = 1000, std::uint32_t group = 1000);
  void addSymlink(const std::string& path, const std::string& target);
  void removeEntry(const std::string& path);
  void setEnvironment(const std::string& name, const std::string& value);
  void unsetEnvironment(const std::string& name);
  void setWorkingDirectory(const std::string& path);

  // Inspecting the tree (paths absolute or relative to the working directory).
  bool exists(const std::string& path) const;  // the entry itself, links not followed
  // The contents of the file a path names (links followed); nullopt when none.
  std::optional<std::string> contents(const std::string& path) const;
  std::optional<HostEntryInfo> info(const std::string& path) const;  // links followed
  // Every path in the tree, in byte order.
  std::vector<std::string> allPaths() const;

  // Faults.
  void failCall(long n, int error);
  void failFromCall(long n, int error);
  void failOperation(HostCall call, int error, long nth = 1, bool andLater = false);
  void clearFaults();

  // One counted host call: its kind, the path it named (for a call on a handle, the
  // path the handle was opened by) and the errno it was failed with (0: none).
  struct CallRecord {
    HostCall call;
    std::string subject;
    int error = 0;
  };

  long calls() const { return calls_; }
  // Every counted call so far, in order: entry n - 1 is call n.
  const std::vector<CallRecord>& callLog() const { return callLog_; }
  long callsOf(HostCall call) const { return callsOf_[static_cast<std::size_t>(call)]; }
  int openHandles() const { return static_cast<int>(handles_.size()); }
  // The paths by which the open handles were opened.
  std::vector<std::string> openHandlePaths() const;
  // The paths noted as pending temporary files and not yet forgotten.
  const std::vector<std::string>& pendingTemps() const { return pending_; }

  // The process runs as root: permission bits are not enforced, owners can be set.
  bool root = false;
  // The process's own user and group (the owner of files it creates).
  std::uint32_t user = 1000;
  std::uint32_t userGroup = 1000;

  std::optional<std::string> environment(const std::string& name) override;
  bool runningAsRoot() override { return root; }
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
  struct Node {
    HostEntryType type = HostEntryType::kRegular;
    std::string data;  // file contents, or link target
    HostEntryInfo info;
  };
  struct OpenFile {
    std::shared_ptr<Node> node;
    std::int64_t position = 0;
    OpenIntent intent = OpenIntent::kRead;
    std::string path;
  };
  struct Fault {
    std::optional<HostCall> call;  // nullopt: any call
    long nth = 1;
    bool andLater = false;
    int error = 0;
  };

  // The error to fail this call with (0: none); counts and logs the call.
  int countCall(HostCall call, std::string subject);
  std::string handlePath(int handle) const;
  // Counts and logs a call on a path; unless the call is failed, the tree path it
  // names (as `locate`). error: the fault's errno or locate's.
  std::string enterPath(HostCall call, const std::string& path, bool followLast, int& error);
  // Counts and logs a call on a handle; the open file, or nullptr with error set to the
  // fault's errno or EBADF.
  OpenFile* enterHandle(HostCall call, int handle, int& error);
  // What status gives for an entry.
  static HostEntryInfo describe(const Node& node);
  HostValue<HostEntryInfo> entryStatus(const std::string& path, HostCall call, bool followLast);
  std::string absolute(const std::string& path) const;
  // The tree path of the entry `path` names, links followed on the way (and at the
  // end when `followLast`); the last entry need not exist. error: ENOENT, ENOTDIR,
  // ELOOP for the directory part.
  std::string locate(const std::string& path, bool followLast, int& error) const;
  std::shared_ptr<Node> find(const std::string& treePath) const;
  bool allows(const Node& node, std::uint32_t bit) const;
  void ensureParents(const std::string& path);

  std::map<std::string, std::shared_ptr<Node>> nodes_;
  std::map<std::string, std::string> environment_;
  std::string cwd_ = "/";
  std::map<int, OpenFile> handles_;
  std::vector<Fault> faults_;
  std::vector<std::string> pending_;
  std::vector<CallRecord> callLog_;
  long calls_ = 0;
  std::array<long, kHostCallKinds> callsOf_{};
};

}  // namespace arealist
