#include "host/posix/host_files_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "host/posix/posix_errors.h"

namespace arealist {
namespace {

// Symbolic links followed from a replacement's target before giving up (ELOOP).
constexpr int kMaxLinks = 40;
// New-file names tried beside a replacement's target before giving up: a random name
// that is taken was made so on purpose.
constexpr int kTempNames = 8;

// The new files' names: the prefix, this host's tag, the process ID, the random part.
constexpr std::string_view kTempPrefix = ".arealist-";
constexpr std::size_t kHostTagLength = 8;
constexpr std::size_t kRandomLength = 12;
constexpr std::string_view kRandomAlphabet = "abcdefghijklmnopqrstuvwxyz234567";
// The bits of a new file while it is written: its owner's alone.
constexpr mode_t kPrivateBits = 0600;
constexpr mode_t kNewFileBits = 0666;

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

// This host's tag: the FNV-1a hash of its name, as 8 hex digits.
const std::string& hostTag() {
  static const std::string tag = [] {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
      name[0] = '\0';
    }
    std::uint32_t hash = 2166136261u;
    for (const char* c = name; *c != '\0'; ++c) {
      hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    }
    char hex[kHostTagLength + 1];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(hash));
    return std::string(hex);
  }();
  return tag;
}

// 12 characters that nobody can guess: from the system's random source, or where it
// has none to give, from the clock and a counter (the exclusive creation keeps even
// those names safe; only guessing them gets easier).
std::string randomPart() {
  unsigned char bytes[kRandomLength] = {};
  if (::getentropy(bytes, sizeof bytes) != 0) {
    static std::uint64_t counter = 0;
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t mixed = static_cast<std::uint64_t>(now.tv_nsec) ^
                          (static_cast<std::uint64_t>(now.tv_sec) << 30) ^ (++counter << 52) ^
                          static_cast<std::uint64_t>(::getpid());
    for (unsigned char& byte : bytes) {
      mixed = mixed * 6364136223846793005u + 1442695040888963407u;
      byte = static_cast<unsigned char>(mixed >> 56);
    }
  }
  std::string part(kRandomLength, ' ');
  for (std::size_t i = 0; i < kRandomLength; ++i) {
    part[i] = kRandomAlphabet[bytes[i] % kRandomAlphabet.size()];
  }
  return part;
}

// The process that made the new file `name` on this host; nullopt when the name is
// not that of one of this program's new files made here.
std::optional<pid_t> makerOf(std::string_view name) {
  const std::string head = std::string(kTempPrefix) + hostTag() + "-";
  if (name.substr(0, head.size()) != head) {
    return std::nullopt;
  }
  std::string_view rest = name.substr(head.size());
  std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || rest[0] == '0' ||
      rest.size() - dash - 1 != kRandomLength) {
    return std::nullopt;
  }
  long pid = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    pid = pid * 10 + (c - '0');
  }
  for (char c : rest.substr(dash + 1)) {
    if (kRandomAlphabet.find(c) == std::string_view::npos) {
      return std::nullopt;
    }
  }
  return static_cast<pid_t>(pid);
}

bool processIsGone(pid_t pid) {
  return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The bits the process gives new files.
mode_t newFileBits() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return kNewFileBits & ~mask;
}

// What a replacement of a path takes the place of: the file there, or the file its
// trusted links lead to; `status` is set when that file exists.
struct ReplacedFile {
  std::string path;
  std::optional<struct stat> status;
};

// Whether the symbolic link at `path` (with status `link`) may be followed: the
// folder holding it is writable by its owner alone, and the link is the running
// user's or the folder owner's.
HostError trustLink(const std::string& path, const struct stat& link) {
  struct stat folder {};
  if (::stat(directoryOf(path).c_str(), &folder) != 0) {
    return lastError();
  }
  const bool othersMayWrite = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  const bool ownedByTrusted = link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
  return othersMayWrite || !ownedByTrusted ? HostError::kAccessDenied : HostError::kNone;
}

// The file that `path` names, each symbolic link on the way checked and followed; a
// missing entry ends the walk where it is met.
HostValue<ReplacedFile> followTrustedLinks(std::string path) {
  HostValue<ReplacedFile> result;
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
      result.value.status = st;
      break;
    }
    if (links == kMaxLinks) {
      result.error = hostErrorFromErrno(ELOOP);
      return result;
    }
    result.error = trustLink(path, st);
    if (!result.ok()) {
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
  result.value.path = path;
  return result;
}

// Why a file that is there cannot be replaced; kNone when it can.
HostError refusalOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) {
    return HostError::kIsADirectory;
  }
  // A device, FIFO or socket is never replaced by a new file, and a file without any
  // write bit is read-only to the program, as DOS keeps such a file from everyone.
  if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return HostError::kAccessDenied;
  }
  return HostError::kNone;
}

// Why an entry is no file to open: a directory, or anything but a regular file.
HostError notAFile(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) {
    return HostError::kIsADirectory;
  }
  return S_ISREG(st.st_mode) ? HostError::kNone : HostError::kAccessDenied;
}

// open(2) of a regular file without waiting for the other end of a FIFO put in its
// place; an open refused because a lease on the file must first be given up is made
// again, waiting for it.
int openWithoutHanging(const char* path, int flags) {
  int fd;
  do {
    fd = ::open(path, flags | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && (errno == EWOULDBLOCK || errno == EAGAIN)) {
    do {
      fd = ::open(path, flags);
    } while (fd < 0 && errno == EINTR);
  }
  return fd;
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
      // ENOENT: the directory has been removed, or lies out of the process's reach.
      result.error = errno == ENOENT ? HostError::kNoWorkingDirectory : lastError();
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
  // A directory opens for reading on POSIX, and a FIFO waits for its other end: to the
  // program neither is a file.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    result.error = lastError();
    return result;
  }
  result.error = notAFile(st);
  if (!result.ok()) {
    return result;
  }
  int fd = openWithoutHanging(path.c_str(), flags);
  if (fd < 0) {
    result.error = lastError();
    return result;
  }
  // Looked at again: the name may have been given to something else meanwhile.
  result.error = ::fstat(fd, &st) != 0 ? lastError() : notAFile(st);
  if (result.ok() && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    result.error = lastError();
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

void PosixFileSystem::sweepOnce(const std::string& folder) {
  if (!swept_.insert(folder).second) {
    return;
  }
  // A folder that cannot be listed is not swept: the replacement needs no listing.
  for (const std::string& name : listAfresh(folder).value) {
    std::optional<pid_t> maker = makerOf(name);
    if (!maker.has_value() || !processIsGone(*maker)) {
      continue;
    }
    std::string path = folder + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      ::unlink(path.c_str());
    }
  }
}

HostValue<FileHandle> PosixFileSystem::beginReplacement(const std::string& path) {
  HostValue<FileHandle> result;
  HostValue<ReplacedFile> target = followTrustedLinks(path);
  if (!target.ok()) {
    result.error = target.error;
    return result;
  }
  std::optional<OldFile> old;
  if (target.value.status.has_value()) {
    const struct stat& st = *target.value.status;
    result.error = refusalOf(st);
    if (!result.ok()) {
      return result;
    }
    old = OldFile{static_cast<std::uint32_t>(st.st_mode & 07777),
                  static_cast<std::uint32_t>(st.st_uid), static_cast<std::uint32_t>(st.st_gid)};
  }
  const std::string folder = directoryOf(target.value.path);
  sweepOnce(folder);
  for (int attempt = 1; attempt <= kTempNames; ++attempt) {
    std::string temp = folder + "/" + temporaryFileName(::getpid(), randomPart());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateBits);
    if (fd >= 0) {
      notePendingTemp(temp);
      replacements_[fd] = Replacement{target.value.path, temp, old};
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

HostResult PosixFileSystem::checkReplacement(const std::string& path) {
  HostValue<ReplacedFile> target = followTrustedLinks(path);
  if (!target.ok()) {
    return HostResult{target.error};
  }
  if (target.value.status.has_value()) {
    if (HostError refused = refusalOf(*target.value.status); refused != HostError::kNone) {
      return HostResult{refused};
    }
  }
  // The new file is made in the target's folder: the folder must take one.
  const std::string folder = directoryOf(target.value.path);
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return HostResult{errno == ENOENT ? HostError::kPathNotFound : lastError()};
  }
  return HostResult{};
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
  }
  const mode_t bits =
      replacement.old.has_value() ? static_cast<mode_t>(replacement.old->mode) : newFileBits();
  if (::fchmod(fd, bits) != 0) {
    return failed();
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
  } else {
    noteReplacedFolder(replacement.target);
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

void PosixFileSystem::noteReplacedFolder(const std::string& target) {
  std::size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".")
                       : slash == 0               ? std::string("/")
                                                  : target.substr(0, slash);
  if (std::find(replacedFolders_.begin(), replacedFolders_.end(), folder) ==
      replacedFolders_.end()) {
    replacedFolders_.push_back(std::move(folder));
  }
}

HostResult PosixFileSystem::flushReplacedFolders() {
  std::vector<std::string> folders;
  folders.swap(replacedFolders_);
  for (const std::string& folder : folders) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
      continue;
    }
    if (fd < 0) {
      return HostResult{lastError()};
    }
    HostError synced = ::fsync(fd) == 0 ? HostError::kNone : lastError();
    HostError closed = ::close(fd) == 0 ? HostError::kNone : lastError();
    if (synced != HostError::kNone || closed != HostError::kNone) {
      return HostResult{synced != HostError::kNone ? synced : closed};
    }
  }
  return HostResult{};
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

std::string temporaryFileName(long pid, const std::string& random) {
  return std::string(kTempPrefix) + hostTag() + "-" + std::to_string(pid) + "-" + random;
}

}  // namespace arealist
