// An in-memory host file system for tests: a tree of directories and files, an
// environment and a working directory, faking the host interface as the program sees
// it. Paths are absolute, '/'-separated (SlashPaths), as the DOS-name resolution
// makes them.
//
// The owner bits of an entry's mode are its permissions: 0400 a file may be read or
// a directory listed, 0200 a file written or a directory's files replaced. A
// replacement keeps the bytes it is given apart until it is committed; the commit puts
// them in place of the target whole, keeping the old file's mode (a new file gets
// 0666). A file without any write bit (the DOS read-only attribute) is never replaced.
// Faults are no business of the fake: a FaultInjectingFileSystem in front of it
// fails the calls a test chooses. Building and inspecting the tree (addFile,
// contents, ...) are no host calls.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "host/slash_paths.h"

namespace arealist::testing {

class FakeFileSystem : public HostFileSystem {
 public:
  FakeFileSystem();

  // Building the tree: missing parent directories are made (mode 0755).
  void addDirectory(const std::string& path, std::uint32_t mode = 0755);
  void addFile(const std::string& path, std::string contents, std::uint32_t mode = 0644);
  // An entry that its directory lists but that names nothing: on POSIX a symbolic link
  // whose file has gone.
  void addBrokenLink(const std::string& path);
  // An entry that the host's path rule never follows: on POSIX a symbolic link that
  // another user may have planted. Walking through it, opening it and replacing it is
  // refused as access is; looked up, it is something that is no file.
  void addPlantedLink(const std::string& path);
  // A second name for the file at `existing`: both lead to the one file (its
  // identity), as a hard link or a symbolic link the host follows does.
  void addSecondName(const std::string& path, const std::string& existing);
  // Removes the entry and everything below it.
  void removeEntry(const std::string& path);
  void setEnvironment(const std::string& name, const std::string& value);
  void unsetEnvironment(const std::string& name);
  void setWorkingDirectory(const std::string& path);

  // What an entry of the tree is.
  struct Entry {
    EntryKind kind = EntryKind::kRegular;
    std::int64_t size = 0;
    std::uint32_t mode = 0;
  };
  bool exists(const std::string& path) const;
  // The contents of the file at `path`; nullopt when there is none.
  std::optional<std::string> contents(const std::string& path) const;
  std::optional<Entry> info(const std::string& path) const;
  // Every path in the tree, in byte order.
  std::vector<std::string> allPaths() const;
  // Files open and replacements in progress.
  int openHandles() const { return static_cast<int>(handles_.size()); }

  const HostPaths& paths() override { return paths_; }
  std::optional<std::string> environment(const std::string& name) override;
  HostValue<std::string> workingDirectory() override;
  HostValue<std::vector<std::string>> listDirectory(const std::string& path) override;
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
  // Nothing of the fake is lost in a crash: the call is only counted.
  FolderFlushResult flushReplacedFolders() override;
  HostResult checkReplacement(const std::string& target) override;
  int folderFlushes() const { return folderFlushes_; }

 private:
  // What beginReplacement answers for the canonical path `key`, kNone when it may begin.
  HostError replacementRefusal(const std::string& key);
  enum class NodeKind { kFile, kDirectory, kBrokenLink, kPlantedLink };
  struct Node {
    NodeKind kind = NodeKind::kFile;
    std::string data;
    std::uint32_t mode = 0644;
    // The file's identity: each node made has its own, as each file a host makes does.
    std::uint64_t serial = 0;
  };
  // An open file (`node` set) or a replacement in progress (`target` set, the new
  // bytes in `data`).
  struct OpenFile {
    std::shared_ptr<Node> node;
    FileAccess access = FileAccess::kRead;
    std::size_t position = 0;
    std::string target;
    std::string data;
  };

  // The node at `path` and how it was reached: kNotFound when it is not there,
  // kPathNotFound when a directory on the way is a file, kAccessDenied when a planted
  // link is on the way.
  std::shared_ptr<Node> find(const std::string& path, HostError& error) const;
  OpenFile* handle(FileHandle handle, bool replacement);
  FileHandle keep(OpenFile file);
  void ensureParents(const std::string& path);
  std::shared_ptr<Node> makeNode(NodeKind kind, std::string data, std::uint32_t mode);
  static EntryKind kindOf(NodeKind kind);

  SlashPaths paths_;
  std::map<std::string, std::shared_ptr<Node>> nodes_;
  std::map<std::string, std::string> environment_;
  std::string workingDirectory_ = "/";
  std::map<int, OpenFile> handles_;
  int nextHandle_ = 3;
  int folderFlushes_ = 0;
  std::uint64_t nextSerial_ = 1;
};

}  // namespace arealist::testing
