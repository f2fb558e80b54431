// A file system that forwards every call to another one. A wrapper derives from it
// and overrides only the calls it changes: a test binds a drive to a folder of its
// own by answering one environment variable, or fails a chosen call of a real host.
// The file system forwarded to is the caller's and must outlive the wrapper.
#pragma once

#include "host/file_system.h"

namespace arealist {

class ForwardingFileSystem : public HostFileSystem {
 public:
  explicit ForwardingFileSystem(HostFileSystem& target) : target_(target) {}

  const HostPaths& paths() override { return target_.paths(); }
  std::optional<std::string> environment(const std::string& name) override {
    return target_.environment(name);
  }
  HostValue<std::string> workingDirectory() override { return target_.workingDirectory(); }
  HostValue<std::vector<std::string>> listDirectory(const std::string& path) override {
    return target_.listDirectory(path);
  }
  HostValue<std::vector<DirectoryEntry>> listEntries(const std::string& path) override {
    return target_.listEntries(path);
  }
  HostValue<EntryInfo> lookUp(const std::string& path) override { return target_.lookUp(path); }
  HostValue<FileHandle> open(const std::string& path, FileAccess access,
                             FileSharing sharing) override {
    return target_.open(path, access, sharing);
  }
  HostValue<std::size_t> read(FileHandle handle, char* buffer, std::size_t count) override {
    return target_.read(handle, buffer, count);
  }
  HostValue<std::size_t> write(FileHandle handle, const char* data, std::size_t count) override {
    return target_.write(handle, data, count);
  }
  HostValue<std::int64_t> size(FileHandle handle) override { return target_.size(handle); }
  HostResult seek(FileHandle handle, std::int64_t offset) override {
    return target_.seek(handle, offset);
  }
  HostResult close(FileHandle handle) override { return target_.close(handle); }
  HostValue<FileHandle> beginReplacement(const std::string& target) override {
    return target_.beginReplacement(target);
  }
  HostResult finishReplacement(FileHandle handle) override {
    return target_.finishReplacement(handle);
  }
  HostResult commitReplacement(FileHandle handle) override {
    return target_.commitReplacement(handle);
  }
  void abandonReplacement(FileHandle handle) noexcept override {
    target_.abandonReplacement(handle);
  }
  FolderFlushResult flushReplacedFolders() override { return target_.flushReplacedFolders(); }
  HostResult checkReplacement(const std::string& target) override {
    return target_.checkReplacement(target);
  }

 protected:
  HostFileSystem& target() { return target_; }

 private:
  HostFileSystem& target_;
};

}  // namespace arealist
