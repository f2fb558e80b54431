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

#include "host/posix/posix_errors.h"

namespace arealist {
namespace {

// Symbolic links followed from a replacement's target before giving up (ELOOP).
constexpr int kMaxLinks = 40;
// New-file names tried beside a replacement's target before giving up.
constexpr int kTempNames = 100;

// The pending new files: a few fixed slots of NUL-terminated paths. A slot is filled
// before it is marked used and marked free before it is changed, so a signal handler
// that reads a used slot always sees a whole path.
constexpr int kPendingSlots = 8;
constexpr std::size_t kPendingPathBytes = PATH_MAX;
char pendingPaths[kPendingSlots][kPendingPathBytes];
volatile sig_atomic_t pendingUsed[kPendingSlots];

void notePendingTemp(const std::string& path) {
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

void forgetPendingTemp(const std::string& path) {
  for (int slot = 0; slot < kPendingSlots; ++slot) {
    if (pendingUsed[slot] != 0 && path == pendingPaths[slot]) {
      pendingUsed[slot] = 0;
    }
  }
}

// The error of the system call that just failed.
HostError lastError() {
  return hostErrorFromErrno(errno);
}

HostResult resultOf(int rc) {
  HostResult result;
  if (rc != 0) {
    result.error = lastError();
  }
  return result;
}

int descriptor(FileHandle handle) {
  return static_cast<int>(handle);
}

// The names of a directory's entries, "." and ".." left out, read from the disk.
HostValue<std::vector<std::string>> listAfresh(const std::string& path) {
  HostValue<std::vector<std::string>> result;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    result.error = lastError();
    return result;
  }
  for (;;) {
    errno = 0;
    struct dirent* entry = readdir(dir);
    if (entry == nullptr) {
      result.error = lastError();
      break;
    }
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      result.value.emplace_back(entry->d_name);
    }
  }
  closedir(dir);
  return result;
}

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The path of the file that `path` names, symbolic links followed; a missing entry
// ends the walk where it is met.
HostValue<std::string> followLinks(std::string path) {
  HostValue<std::string> result;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        result.error = lastError();
        return result;
      }
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      break;
    }
    if (links == kMaxLinks) {
      result.error = hostErrorFromErrno(ELOOP);
      return result;
    }
    std::string link(PATH_MAX, '\0');
    ssize_t length;
    while ((length = ::readlink(path.c_str(), link.data(), link.size())) >= 0 &&
           static_cast<std::size_t>(length) == link.size()) {
      link.resize(link.size() * 2);
    }
    if (length < 0) {
      result.error = lastError();
      return result;
    }
    link.resize(static_cast<std::size_t>(length));
    path = !link.empty() && link[0] == '/' ? link : directoryOf(path) + "/" + link;
  }
  result.value = path;
  return result;
}

}  // namespace

PosixFileSystem::~PosixFileSystem() {
  while (!replacements_.empty()) {
    abandonReplacement(FileHandle{replacements_.begin()->first});
  }
}

std::optional<std::string> PosixFileSystem::environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

HostValue<std::string> PosixFileSystem::workingDirectory() {
  HostValue<std::string> result;
  std::string buffer(PATH_MAX, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      result.error = lastError();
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

HostValue<EntryInfo> PosixFileSystem::lookUp(const std::string& path) {
  HostValue<EntryInfo> result;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    result.error = lastError();
    return result;
  }
  result.value.kind = S_ISREG(st.st_mode)   ? EntryKind::kRegular
                      : S_ISDIR(st.st_mode) ? EntryKind::kDirectory
                                            : EntryKind::kOther;
  result.value.size = static_cast<std::int64_t>(st.st_size);
  result.value.identity = {static_cast<std::uint64_t>(st.st_dev),
                           static_cast<std::uint64_t>(st.st_ino)};
  return result;
}

HostValue<FileHandle> PosixFileSystem::open(const std::string& path, FileAccess access,
                                            FileSharing) {
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (access) {
    case FileAccess::kRead:
      flags |= O_RDONLY;
      break;
    case FileAccess::kWrite:
      flags |= O_WRONLY;
      break;
    case FileAccess::kReadWrite:
      flags |= O_RDWR;
      break;
  }
  HostValue<FileHandle> result;
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    result.error = lastError();
    return result;
  }
  // A directory opens for reading on POSIX; to the program it is no file.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result.error = lastError();
  } else if (S_ISDIR(st.st_mode)) {
    result.error = HostError::kIsADirectory;
  }
  if (!result.ok()) {
    ::close(fd);
    return result;
  }
  result.value = FileHandle{fd};
  return result;
}

HostValue<std::size_t> PosixFileSystem::read(FileHandle handle, char* buffer, std::size_t count) {
  HostValue<std::size_t> result;
  ssize_t got;
  do {
    got = ::read(descriptor(handle), buffer, count);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    result.error = lastError();
    return result;
  }
  result.value = static_cast<std::size_t>(got);
  return result;
}

HostValue<std::size_t> PosixFileSystem::write(FileHandle handle, const char* data,
                                              std::size_t count) {
  HostValue<std::size_t> result;
  ssize_t put;
  do {
    put = ::write(descriptor(handle), data, count);
  } while (put < 0 && errno == EINTR);
  if (put < 0) {
    result.error = lastError();
    return result;
  }
  result.value = static_cast<std::size_t>(put);
  return result;
}

HostValue<std::int64_t> PosixFileSystem::size(FileHandle handle) {
  HostValue<std::int64_t> result;
  struct stat st {};
  if (::fstat(descriptor(handle), &st) != 0) {
    result.error = lastError();
    return result;
  }
  result.value = static_cast<std::int64_t>(st.st_size);
  return result;
}

HostResult PosixFileSystem::seek(FileHandle handle, std::int64_t offset) {
  HostResult result;
  if (::lseek(descriptor(handle), static_cast<off_t>(offset), SEEK_SET) < 0) {
    result.error = lastError();
  }
  return result;
}

HostResult PosixFileSystem::close(FileHandle handle) {
  if (replacements_.count(descriptor(handle)) != 0) {
    return HostResult{HostError::kBadHandle};
  }
  return resultOf(::close(descriptor(handle)));
}

HostValue<FileHandle> PosixFileSystem::beginReplacement(const std::string& path) {
  HostValue<FileHandle> result;
  HostValue<std::string> target = followLinks(path);
  if (!target.ok()) {
    result.error = target.error;
    return result;
  }
  std::optional<OldFile> old;
  struct stat st {};
  if (::stat(target.value.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      result.error = HostError::kIsADirectory;
      return result;
    }
    if (!S_ISREG(st.st_mode)) {
      // A device, FIFO or socket is never replaced by a new file.
      result.error = HostError::kAccessDenied;
      return result;
    }
    old = OldFile{static_cast<std::uint32_t>(st.st_mode & 07777),
                  static_cast<std::uint32_t>(st.st_uid), static_cast<std::uint32_t>(st.st_gid)};
  } else if (errno != ENOENT) {
    result.error = lastError();
    return result;
  }
  // A new file gets the permission bits the process gives new files; a replacement
  // gets the old file's bits when it is committed.
  mode_t createMode = old.has_value() ? 0600 : 0666;
  for (int attempt = 1; attempt <= kTempNames; ++attempt) {
    std::string temp = target.value + ".arealist-" + std::to_string(attempt);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
    if (fd >= 0) {
      notePendingTemp(temp);
      replacements_[fd] = Replacement{target.value, temp, old};
      result.value = FileHandle{fd};
      return result;
    }
    if (errno != EEXIST) {
      // The target's folder was there when the name was resolved: it has gone.
      result.error = errno == ENOENT ? HostError::kPathNotFound : lastError();
      return result;
    }
  }
  result.error = hostErrorFromErrno(EEXIST);
  return result;
}

HostError PosixFileSystem::putInPlace(int fd, const Replacement& replacement) {
  // The owner before the bits, since a change of owner clears the set-user and
  // set-group bits; both before the flush, so they reach the disk with the bytes.
  auto failed = [fd] {
    HostError error = lastError();
    ::close(fd);
    return error;
  };
  if (replacement.old.has_value()) {
    const OldFile& old = *replacement.old;
    if (geteuid() == 0 &&
        ::fchown(fd, static_cast<uid_t>(old.owner), static_cast<gid_t>(old.group)) != 0) {
      return failed();
    }
    if (::fchmod(fd, static_cast<mode_t>(old.mode)) != 0) {
      return failed();
    }
  }
  if (::fsync(fd) != 0) {
    return failed();
  }
  if (::close(fd) != 0) {
    return lastError();
  }
  if (::rename(replacement.temp.c_str(), replacement.target.c_str()) != 0) {
    return lastError();
  }
  return HostError::kNone;
}

HostResult PosixFileSystem::commitReplacement(FileHandle handle) {
  auto it = replacements_.find(descriptor(handle));
  if (it == replacements_.end()) {
    return HostResult{HostError::kBadHandle};
  }
  Replacement replacement = std::move(it->second);
  replacements_.erase(it);
  HostResult result{putInPlace(descriptor(handle), replacement)};
  if (!result.ok()) {
    ::unlink(replacement.temp.c_str());
  }
  forgetPendingTemp(replacement.temp);
  return result;
}

void PosixFileSystem::abandonReplacement(FileHandle handle) noexcept {
  auto it = replacements_.find(descriptor(handle));
  if (it == replacements_.end()) {
    return;
  }
  ::close(it->first);
  ::unlink(it->second.temp.c_str());
  forgetPendingTemp(it->second.temp);
  replacements_.erase(it);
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
