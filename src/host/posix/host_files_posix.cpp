#include "host/posix/host_files_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace arealist {
namespace {

// The pending temporary files: a few fixed slots of NUL-terminated paths. A slot is
// filled before it is marked used and marked free before it is changed, so a signal
// handler that reads a used slot always sees a whole path.
constexpr int kPendingSlots = 8;
constexpr std::size_t kPendingPathBytes = PATH_MAX;
char pendingPaths[kPendingSlots][kPendingPathBytes];
volatile sig_atomic_t pendingUsed[kPendingSlots];

HostEntryInfo entryInfo(const struct stat& st) {
  HostEntryInfo info;
  if (S_ISREG(st.st_mode)) {
    info.type = HostEntryType::kRegular;
  } else if (S_ISDIR(st.st_mode)) {
    info.type = HostEntryType::kDirectory;
  } else if (S_ISLNK(st.st_mode)) {
    info.type = HostEntryType::kSymlink;
  } else {
    info.type = HostEntryType::kOther;
  }
  info.size = static_cast<std::int64_t>(st.st_size);
  info.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
  info.owner = static_cast<std::uint32_t>(st.st_uid);
  info.group = static_cast<std::uint32_t>(st.st_gid);
  return info;
}

// The names of a directory's entries, "." and ".." left out, read from the disk.
HostValue<std::vector<std::string>> listAfresh(const std::string& path) {
  HostValue<std::vector<std::string>> result;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    result.error = errno;
    return result;
  }
  for (;;) {
    errno = 0;
    struct dirent* entry = readdir(dir);
    if (entry == nullptr) {
      result.error = errno;
      break;
    }
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      result.value.emplace_back(entry->d_name);
    }
  }
  closedir(dir);
  return result;
}

HostResult resultOf(int rc) {
  HostResult result;
  if (rc != 0) {
    result.error = errno;
  }
  return result;
}

}  // namespace

std::optional<std::string> PosixFileSystem::environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

bool PosixFileSystem::runningAsRoot() {
  return geteuid() == 0;
}

HostValue<std::string> PosixFileSystem::workingDirectory() {
  HostValue<std::string> result;
  std::string buffer(PATH_MAX, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      result.error = errno;
      return result;
    }
    buffer.resize(buffer.size() * 2);
  }
  result.value = buffer.c_str();
  return result;
}

HostValue<std::vector<std::string>> PosixFileSystem::listDirectory(const std::string& path) {
  struct stat st {};
  bool settled = false;
  DirectoryState state;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    state = {static_cast<std::uint64_t>(st.st_dev),        static_cast<std::uint64_t>(st.st_ino),
             static_cast<std::int64_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
             static_cast<std::int64_t>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec};
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    std::int64_t settledBefore = static_cast<std::int64_t>(now.tv_sec) - settledSeconds_;
    settled = state.modifiedSeconds < settledBefore && state.changedSeconds < settledBefore;
    auto kept = listings_.find(path);
    if (settled && kept != listings_.end() && kept->second.state == state) {
      HostValue<std::vector<std::string>> result;
      result.value = kept->second.names;
      return result;
    }
  }
  HostValue<std::vector<std::string>> result = listAfresh(path);
  if (settled && result.ok()) {
    listings_[path] = {state, result.value};
  } else {
    listings_.erase(path);
  }
  return result;
}

HostValue<HostEntryInfo> PosixFileSystem::status(const std::string& path) {
  HostValue<HostEntryInfo> result;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    result.error = errno;
    return result;
  }
  result.value = entryInfo(st);
  return result;
}

HostValue<HostEntryInfo> PosixFileSystem::linkStatus(const std::string& path) {
  HostValue<HostEntryInfo> result;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    result.error = errno;
    return result;
  }
  result.value = entryInfo(st);
  return result;
}

HostValue<std::string> PosixFileSystem::readLink(const std::string& path) {
  HostValue<std::string> result;
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) {
      result.error = errno;
      return result;
    }
    if (static_cast<std::size_t>(length) < buffer.size()) {
      result.value.assign(buffer.data(), static_cast<std::size_t>(length));
      return result;
    }
    buffer.resize(buffer.size() * 2);
  }
}

HostValue<int> PosixFileSystem::open(const std::string& path, OpenIntent intent,
                                     std::uint32_t createMode) {
  int flags = O_CLOEXEC;
  switch (intent) {
    case OpenIntent::kRead:
      flags |= O_RDONLY;
      break;
    case OpenIntent::kWrite:
      flags |= O_WRONLY;
      break;
    case OpenIntent::kReadWrite:
      flags |= O_RDWR;
      break;
    case OpenIntent::kCreateNew:
      flags |= O_WRONLY | O_CREAT | O_EXCL;
      break;
  }
  HostValue<int> result;
  int fd = ::open(path.c_str(), flags, static_cast<mode_t>(createMode));
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  result.value = fd;
  return result;
}

HostValue<HostEntryInfo> PosixFileSystem::handleStatus(int handle) {
  HostValue<HostEntryInfo> result;
  struct stat st {};
  if (fstat(handle, &st) != 0) {
    result.error = errno;
    return result;
  }
  result.value = entryInfo(st);
  return result;
}

HostValue<std::int64_t> PosixFileSystem::read(int handle, char* buffer, std::size_t count) {
  HostValue<std::int64_t> result;
  ssize_t got;
  do {
    got = ::read(handle, buffer, count);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    result.error = errno;
    return result;
  }
  result.value = got;
  return result;
}

HostValue<std::int64_t> PosixFileSystem::write(int handle, const char* data, std::size_t count) {
  HostValue<std::int64_t> result;
  ssize_t put;
  do {
    put = ::write(handle, data, count);
  } while (put < 0 && errno == EINTR);
  if (put < 0) {
    result.error = errno;
    return result;
  }
  result.value = put;
  return result;
}

HostValue<std::int64_t> PosixFileSystem::seek(int handle, std::int64_t offset, SeekFrom from) {
  int whence = from == SeekFrom::kStart     ? SEEK_SET
               : from == SeekFrom::kCurrent ? SEEK_CUR
                                            : SEEK_END;
  HostValue<std::int64_t> result;
  off_t position = lseek(handle, static_cast<off_t>(offset), whence);
  if (position < 0) {
    result.error = errno;
    return result;
  }
  result.value = static_cast<std::int64_t>(position);
  return result;
}

HostResult PosixFileSystem::sync(int handle) {
  return resultOf(fsync(handle));
}

HostResult PosixFileSystem::changeMode(int handle, std::uint32_t mode) {
  return resultOf(fchmod(handle, static_cast<mode_t>(mode)));
}

HostResult PosixFileSystem::changeOwner(int handle, std::uint32_t owner, std::uint32_t group) {
  return resultOf(fchown(handle, static_cast<uid_t>(owner), static_cast<gid_t>(group)));
}

HostResult PosixFileSystem::close(int handle) {
  return resultOf(::close(handle));
}

HostResult PosixFileSystem::rename(const std::string& from, const std::string& to) {
  return resultOf(::rename(from.c_str(), to.c_str()));
}

HostResult PosixFileSystem::unlink(const std::string& path) {
  return resultOf(::unlink(path.c_str()));
}

void PosixFileSystem::notePendingTemp(const std::string& path) {
  if (path.size() >= kPendingPathBytes) {
    return;
  }
  for (int slot = 0; slot < kPendingSlots; ++slot) {
    if (pendingUsed[slot] == 0) {
      std::memcpy(pendingPaths[slot], path.c_str(), path.size() + 1);
      pendingUsed[slot] = 1;
      return;
    }
  }
}

void PosixFileSystem::forgetPendingTemp(const std::string& path) {
  for (int slot = 0; slot < kPendingSlots; ++slot) {
    if (pendingUsed[slot] != 0 && path == pendingPaths[slot]) {
      pendingUsed[slot] = 0;
    }
  }
}

void removePendingTempFiles() noexcept {
  int savedErrno = errno;
  for (int slot = 0; slot < kPendingSlots; ++slot) {
    if (pendingUsed[slot] != 0) {
      ::unlink(pendingPaths[slot]);
      pendingUsed[slot] = 0;
    }
  }
  errno = savedErrno;
}

}  // namespace arealist
