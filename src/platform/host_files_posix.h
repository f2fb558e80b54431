// The host file system on POSIX: each call is the one system call it names, with
// errno saved at once. Every handle is opened close-on-exec.
//
// The temporary files being written are also kept in fixed slots outside the heap,
// so that a signal handler of the host layer can remove them with
// removePendingTempFiles() before the process dies.
#pragma once

#include "platform/host_files.h"

namespace arealist {

class PosixFileSystem : public HostFileSystem {
 public:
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
};

// Unlinks every temporary file still noted as pending. Async-signal-safe: it reads
// only fixed slots and calls only unlink(2); errno is kept as it was. A signal
// handler calls it before re-raising the signal.
void removePendingTempFiles() noexcept;

}  // namespace arealist
