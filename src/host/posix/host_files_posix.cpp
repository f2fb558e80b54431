#include "host/posix/host_files_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "host/new_file_names.h"
#include "host/posix/posix_errors.h"

namespace arealist {
namespace {

using posix::Descriptor;
using posix::failure;
using posix::lastError;
using posix::PathEnd;
using posix::WalkedFolder;

// New-file names tried beside a replacement's target before giving up: a random name
// that is taken was made so on purpose.
constexpr int kTempNames = 8;
// The bits of a new file while it is written: its owner's alone.
constexpr mode_t kPrivateBits = 0600;
constexpr mode_t kNewFileBits = 0666;
// Opens of a file that was judged, made again when the name has meanwhile been given
// to another file.
constexpr int kOpenAttempts = 8;

// The pending new files: fixed slots, more than a run has display files (at most
// 10), every one of which may wait, finished, to be put in place; each the descriptor
// of the folder that holds a new file and the file's NUL-terminated name. A slot is
// filled before it is marked used and marked free before it is changed, so a signal
// handler that reads a used slot always sees a whole name; the folder's descriptor
// stays open while the slot is used.
constexpr int kPendingSlots = 16;
constexpr std::size_t kPendingNameBytes = 32;
struct PendingSlot {
  int folder;
  char name[kPendingNameBytes];
};
PendingSlot pendingSlots[kPendingSlots];
volatile sig_atomic_t pendingUsed[kPendingSlots];

void notePendingTemp(int folder, const std::string& name) {
  if (name.size() >= kPendingNameBytes) {
    return;
  }
  for (int slot = 0; slot < kPendingSlots; ++slot) {
    if (pendingUsed[slot] == 0) {
      pendingSlots[slot].folder = folder;
      std::memcpy(pendingSlots[slot].name, name.c_str(), name.size() + 1);
      pendingUsed[slot] = 1;
      return;
    }
  }
}

void forgetPendingTemp(int folder, const std::string& name) {
  for (int slot = 0; slot < kPendingSlots; ++slot) {
    if (pendingUsed[slot] != 0 && pendingSlots[slot].folder == folder &&
        name == pendingSlots[slot].name) {
      pendingUsed[slot] = 0;
    }
  }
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

std::pair<std::uint64_t, std::uint64_t> identityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool sameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int openAt(int folder, const char* name, int flags, mode_t bits = 0) {
  int fd;
  do {
    fd = ::openat(folder, name, flags | O_CLOEXEC, bits);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The entries of the folder held by `folder`, "." and ".." left out, read from the
// disk.
HostValue<std::vector<DirectoryEntry>> listAfresh(int folder) {
  HostValue<std::vector<DirectoryEntry>> result;
  int fd = openAt(folder, ".", O_RDONLY | O_DIRECTORY);
  DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
  if (dir == nullptr) {
    result.error = lastError();
    if (fd >= 0) {
      ::close(fd);
    }
    return result;
  }
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      result.error = lastError();
      break;
    }
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      result.value.push_back(DirectoryEntry{entry->d_name, {}});
    }
  }
  ::closedir(dir);
  return result;
}

// Gives each regular file among `entries` of the folder held by `folder` its
// identity, as its status shows it (the one lookUp gives).
void identifyFiles(int folder, std::vector<DirectoryEntry>& entries) {
  for (DirectoryEntry& entry : entries) {
    struct stat st {};
    if (::fstatat(folder, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
      entry.identity = {static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
    }
  }
}

// A new file's name that nobody can guess: from the system's random source, or where
// it has none to give, from the clock, a counter and the process.
std::string randomTempName() {
  NewFileRandom random{};
  if (::getentropy(random.data(), random.size()) != 0) {
    static std::uint64_t counter = 0;
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    random = stirredRandom(static_cast<std::uint64_t>(now.tv_nsec) ^
                           (static_cast<std::uint64_t>(now.tv_sec) << 30) ^ (++counter << 52) ^
                           static_cast<std::uint64_t>(::getpid()));
  }
  return newFileName(random);
}

// The bits the process gives new files.
mode_t newFileBits() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return kNewFileBits & ~mask;
}

// Whether the file system of the entry held by `fd` is one of the kernel's own:
// its files show the kernel's state (and may wait without end when read), not data.
bool onKernelFileSystem(int fd) {
#ifdef __linux__
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) {
    return false;
  }
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case RDTGROUP_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case BINFMTFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case USBDEVICE_SUPER_MAGIC:
    case NSFS_MAGIC:
    case 0x62656570:  // configfs
    case 0x65735543:  // fusectl
      return true;
    default:
      return false;
  }
#else
  (void)fd;
  return false;
#endif
}

// Whether the file system keeps the entry held by `fd` from change, as immutable or
// append-only (chattr +i or +a): no name of it or in it may be replaced. A file
// system that does not tell is taken to keep nothing.
bool keptFromChange(int fd) {
#if defined(__linux__) && defined(STATX_ATTR_IMMUTABLE) && defined(STATX_ATTR_APPEND)
  struct statx attributes {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_TYPE, &attributes) != 0) {
    return false;
  }
  const std::uint64_t kept = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
  return (attributes.stx_attributes & attributes.stx_attributes_mask & kept) != 0;
#else
  (void)fd;
  return false;
#endif
}

// Why the last part of a path may not be opened to be read: a link that may have
// been planted, a directory, anything but a regular file, or a file of the kernel's.
HostError readingRefusal(const PathEnd& end) {
  if (!end.exists()) {
    return HostError::kNotFound;
  }
  if (S_ISDIR(end.status.st_mode)) {
    return HostError::kIsADirectory;
  }
  if (end.untrustedLink || !S_ISREG(end.status.st_mode) || onKernelFileSystem(end.entry.get())) {
    return HostError::kAccessDenied;
  }
  return HostError::kNone;
}

// Why a file that is there cannot be replaced; kNone when it can.
HostError replacingRefusal(const struct stat& st, int entry) {
  if (S_ISDIR(st.st_mode)) {
    return HostError::kIsADirectory;
  }
  // A device, FIFO or socket is never replaced by a new file, and a file without any
  // write bit is read-only to the program, as DOS keeps such a file from everyone.
  if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
      keptFromChange(entry)) {
    return HostError::kAccessDenied;
  }
  return HostError::kNone;
}

// openat(2) of a regular file without waiting for the other end of a FIFO put in its
// place, and without following a link; an open refused because a lease on the file
// must first be given up is made again, waiting for it.
int openWithoutHanging(int folder, const char* name, int flags) {
  int fd = openAt(folder, name, flags | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0 && (errno == EWOULDBLOCK || errno == EAGAIN)) {
    fd = openAt(folder, name, flags | O_NOFOLLOW);
  }
  return fd;
}

// Locks a new file just made as `name` in `folder` for as long as it exists, and makes
// sure it is still there: false when a sweep of another run took it in the moment
// between its making and its lock (that run removes it; another name is tried). Where
// the file system has no locks the file goes unlocked: no sweep can take its lock
// either, so none removes it.
bool lockNewFile(int fd, int folder, const std::string& name) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    return errno != EWOULDBLOCK;
  }
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 &&
         ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         sameEntry(opened, named);
}

// Removes the new file `name` of `folder` when no run holds its lock: the run that
// made it was killed.
void removeIfLeftOver(int folder, const std::string& name) {
  struct stat named {};
  if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(named.st_mode)) {
    return;
  }
  Descriptor file(openAt(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  struct stat opened {};
  if (!file.valid() || ::fstat(file.get(), &opened) != 0 || !sameEntry(opened, named) ||
      ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    return;
  }
  // Still the file whose lock is held: only that name goes.
  if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      sameEntry(opened, named)) {
    ::unlinkat(folder, name.c_str(), 0);
  }
}

// Starts writing the file's bytes to the disk without waiting for them, where the
// system can (Linux); the file's flush then finds them written or on their way. A file
// system that cannot start them leaves all to the flush.
HostError startWriteBack(int fd) {
#ifdef __linux__
  if (::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE) != 0 && errno != EINVAL &&
      errno != ENOSYS && errno != EOPNOTSUPP && errno != ESPIPE) {
    return lastError();
  }
#else
  (void)fd;
#endif
  return HostError::kNone;
}

}  // namespace

PosixFileSystem::~PosixFileSystem() {
  while (!replacements_.empty()) {
    giveUp(replacements_.begin());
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
  HostValue<std::vector<DirectoryEntry>> entries = listing(path, false);
  HostValue<std::vector<std::string>> result;
  result.error = entries.error;
  for (DirectoryEntry& entry : entries.value) {
    result.value.push_back(std::move(entry.name));
  }
  return result;
}

HostValue<std::vector<DirectoryEntry>> PosixFileSystem::listEntries(const std::string& path) {
  return listing(path, true);
}

HostValue<std::vector<DirectoryEntry>> PosixFileSystem::listing(const std::string& path,
                                                                bool identified) {
  HostValue<WalkedFolder> folder = posix::walkToFolder(path);
  if (!folder.ok()) {
    listings_.erase(path);
    return failure<std::vector<DirectoryEntry>>(folder.error);
  }
  const struct stat& st = folder.value.status;
  DirectoryState state{
      static_cast<std::uint64_t>(st.st_dev),        static_cast<std::uint64_t>(st.st_ino),
      static_cast<std::int64_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
      static_cast<std::int64_t>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec};
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  std::int64_t settledBefore = static_cast<std::int64_t>(now.tv_sec) - settledSeconds_;
  bool settled = state.modifiedSeconds < settledBefore && state.changedSeconds < settledBefore;
  auto kept = listings_.find(path);
  HostValue<std::vector<DirectoryEntry>> result;
  if (settled && kept != listings_.end() && kept->second.state == state) {
    // Which file each name is stays while the folder does: a name given to another
    // file moves the folder's times on.
    if (identified && !kept->second.identified) {
      identifyFiles(folder.value.fd.get(), kept->second.entries);
      kept->second.identified = true;
    }
    result.value = kept->second.entries;
    return result;
  }
  result = listAfresh(folder.value.fd.get());
  if (result.ok() && identified) {
    identifyFiles(folder.value.fd.get(), result.value);
  }
  if (settled && result.ok()) {
    listings_[path] = {state, result.value, identified};
  } else {
    listings_.erase(path);
  }
  return result;
}

HostValue<EntryInfo> PosixFileSystem::lookUp(const std::string& path) {
  HostValue<PathEnd> end = posix::lookAtPath(path);
  if (!end.ok()) {
    return failure<EntryInfo>(end.error);
  }
  const struct stat& st = end.value.status;
  HostValue<EntryInfo> result;
  // A link that is not followed is something, but no file: nothing is told of what it
  // names.
  result.value.kind = end.value.untrustedLink ? EntryKind::kOther
                      : S_ISREG(st.st_mode)   ? EntryKind::kRegular
                      : S_ISDIR(st.st_mode)   ? EntryKind::kDirectory
                                              : EntryKind::kOther;
  result.value.size = end.value.untrustedLink ? 0 : static_cast<std::int64_t>(st.st_size);
  result.value.identity = {static_cast<std::uint64_t>(st.st_dev),
                           static_cast<std::uint64_t>(st.st_ino)};
  return result;
}

HostValue<FileHandle> PosixFileSystem::open(const std::string& path, FileAccess access,
                                            FileSharing) {
  int flags = O_NOCTTY;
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
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    // A directory opens for reading on POSIX, and a FIFO waits for its other end: to
    // the program neither is a file. The last part is judged before it is opened.
    HostValue<PathEnd> end = posix::walkPath(path);
    if (!end.ok()) {
      return failure<FileHandle>(end.error);
    }
    if (HostError refused = readingRefusal(end.value); refused != HostError::kNone) {
      return failure<FileHandle>(refused);
    }
    Descriptor fd(openWithoutHanging(end.value.folder.fd.get(), end.value.name.c_str(), flags));
    if (!fd.valid()) {
      if (errno == ELOOP) {
        continue;  // the name has become a link meanwhile: judged again
      }
      return failure<FileHandle>(lastError());
    }
    // The file opened must be the file judged: the name may have been given to
    // something else meanwhile.
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) {
      return failure<FileHandle>(lastError());
    }
    if (!sameEntry(opened, end.value.status)) {
      continue;
    }
    if (::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0) {
      return failure<FileHandle>(lastError());
    }
    HostValue<FileHandle> result;
    result.value = FileHandle{fd.release()};
    return result;
  }
  // The name was given to another file at every try.
  return failure<FileHandle>(HostError::kBusy);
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

void PosixFileSystem::sweepOnce(const WalkedFolder& folder) {
  if (!swept_.insert(identityOf(folder.status)).second) {
    return;
  }
  // A folder that cannot be listed is not swept: the replacement needs no listing.
  for (const DirectoryEntry& entry : listAfresh(folder.fd.get()).value) {
    if (isNewFileName(entry.name)) {
      removeIfLeftOver(folder.fd.get(), entry.name);
    }
  }
}

HostValue<PosixFileSystem::ReplacementPlan> PosixFileSystem::planReplacement(
    const std::string& target) {
  HostValue<PathEnd> walked = posix::walkPath(target);
  if (!walked.ok()) {
    // A folder on the way is not there: the path is not found.
    return failure<ReplacementPlan>(walked.error == HostError::kNotFound ? HostError::kPathNotFound
                                                                         : walked.error);
  }
  PathEnd& end = walked.value;
  if (end.untrustedLink) {
    // A link that a user who may write its folder could have planted, to make the run
    // write wherever that user chose.
    return failure<ReplacementPlan>(HostError::kAccessDenied);
  }
  if (end.name.empty()) {
    return failure<ReplacementPlan>(HostError::kIsADirectory);
  }
  HostValue<ReplacementPlan> result;
  ReplacementPlan& plan = result.value;
  if (end.exists()) {
    const struct stat& st = end.status;
    result.error = replacingRefusal(st, end.entry.get());
    if (!result.ok()) {
      return result;
    }
    plan.old =
        OldFile{static_cast<std::uint32_t>(st.st_mode & 07777),
                static_cast<std::uint32_t>(st.st_uid), static_cast<std::uint32_t>(st.st_gid)};
  }
  // A folder that keeps its names lets no new file be renamed in it.
  if (keptFromChange(end.folder.fd.get())) {
    return failure<ReplacementPlan>(HostError::kAccessDenied);
  }
  plan.folder = std::move(end.folder);
  plan.name = std::move(end.name);
  return result;
}

HostValue<FileHandle> PosixFileSystem::beginReplacement(const std::string& target) {
  HostValue<ReplacementPlan> plan = planReplacement(target);
  if (!plan.ok()) {
    return failure<FileHandle>(plan.error);
  }
  // The folder is held open for reading where it may be read: the flush syncs it by
  // the very descriptor the new file was made through.
  Descriptor readable(openAt(plan.value.folder.fd.get(), ".", O_RDONLY | O_DIRECTORY));
  if (readable.valid()) {
    plan.value.folder.fd = std::move(readable);
    plan.value.folderReadable = true;
  }
  const int folder = plan.value.folder.fd.get();
  sweepOnce(plan.value.folder);
  for (int attempt = 1; attempt <= kTempNames; ++attempt) {
    std::string temp = randomTempName();
    int fd = openAt(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, kPrivateBits);
    if (fd < 0) {
      if (errno == EEXIST) {
        continue;
      }
      // The target's folder was there when the name was resolved: it has gone.
      return failure<FileHandle>(errno == ENOENT ? HostError::kPathNotFound : lastError());
    }
    if (!lockNewFile(fd, folder, temp)) {
      ::close(fd);
      continue;
    }
    notePendingTemp(folder, temp);
    replacements_[fd] = Replacement{std::move(plan.value), temp, target};
    HostValue<FileHandle> result;
    result.value = FileHandle{fd};
    return result;
  }
  return failure<FileHandle>(hostErrorFromErrno(EEXIST));
}

HostResult PosixFileSystem::checkReplacement(const std::string& target) {
  HostValue<ReplacementPlan> plan = planReplacement(target);
  if (!plan.ok()) {
    return HostResult{plan.error};
  }
  // The new file is made in the target's folder: the folder must take one.
  if (::faccessat(plan.value.folder.fd.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
    return HostResult{errno == ENOENT ? HostError::kPathNotFound : lastError()};
  }
  return HostResult{};
}

HostError PosixFileSystem::finishNewFile(int fd, const Replacement& replacement) {
  // The owner before the bits, since a change of owner clears the set-user and
  // set-group bits; both before the flush, so they reach the disk with the bytes.
  const std::optional<OldFile>& old = replacement.plan.old;
  if (old.has_value() && geteuid() == 0 &&
      ::fchown(fd, static_cast<uid_t>(old->owner), static_cast<gid_t>(old->group)) != 0) {
    return lastError();
  }
  const mode_t bits = old.has_value() ? static_cast<mode_t>(old->mode) : newFileBits();
  if (::fchmod(fd, bits) != 0) {
    return lastError();
  }
  return startWriteBack(fd);
}

HostError PosixFileSystem::putInPlace(int fd, const Replacement& replacement) {
  if (!replacement.finished) {
    if (HostError error = finishNewFile(fd, replacement); error != HostError::kNone) {
      return error;
    }
  }
  if (HostError error = flushes_.wait(fd); error != HostError::kNone) {
    return error;
  }
  // Renamed while still open, so still locked: no sweep can take it meanwhile.
  const int folder = replacement.plan.folder.fd.get();
  if (::renameat(folder, replacement.temp.c_str(), folder, replacement.plan.name.c_str()) != 0) {
    return lastError();
  }
  return HostError::kNone;
}

HostResult PosixFileSystem::finishReplacement(FileHandle handle) {
  auto it = replacements_.find(descriptor(handle));
  if (it == replacements_.end()) {
    return HostResult{HostError::kBadHandle};
  }
  if (!it->second.finished) {
    if (HostError error = finishNewFile(it->first, it->second); error != HostError::kNone) {
      return HostResult{error};
    }
    it->second.finished = true;
    flushes_.start(it->first);
  }
  return HostResult{};
}

HostResult PosixFileSystem::commitReplacement(FileHandle handle) {
  auto it = replacements_.find(descriptor(handle));
  if (it == replacements_.end()) {
    return HostResult{HostError::kBadHandle};
  }
  Replacement replacement = std::move(it->second);
  replacements_.erase(it);
  Descriptor newFile(descriptor(handle));
  HostResult result{putInPlace(newFile.get(), replacement)};
  const int folder = replacement.plan.folder.fd.get();
  if (!result.ok()) {
    // Removed while still locked, then closed.
    ::unlinkat(folder, replacement.temp.c_str(), 0);
  }
  forgetPendingTemp(folder, replacement.temp);
  if (result.ok()) {
    // Its bytes, owner and bits are on the disk: closing it can tell nothing more of
    // them.
    noteReplacedFolder(replacement, std::move(newFile));
  }
  return result;
}

void PosixFileSystem::abandonReplacement(FileHandle handle) noexcept {
  auto it = replacements_.find(descriptor(handle));
  if (it != replacements_.end()) {
    giveUp(it);
  }
}

void PosixFileSystem::giveUp(std::map<int, Replacement>::iterator it) noexcept {
  const int folder = it->second.plan.folder.fd.get();
  flushes_.forget(it->first);
  // Removed while still locked, then closed.
  ::unlinkat(folder, it->second.temp.c_str(), 0);
  forgetPendingTemp(folder, it->second.temp);
  ::close(it->first);
  replacements_.erase(it);
}

void PosixFileSystem::noteReplacedFolder(Replacement& replacement, Descriptor newFile) {
  ReplacementPlan& plan = replacement.plan;
  const auto identity = identityOf(plan.folder.status);
  for (const ReplacedFolder& noted : replacedFolders_) {
    if (noted.identity == identity) {
      return;
    }
  }
  ReplacedFolder noted{identity, plan.folder.path, replacement.target, {}, false};
  if (plan.folderReadable) {
    noted.flushable = std::move(plan.folder.fd);
  } else {
    // A folder that may be searched but not read cannot be opened to be synced: the
    // file put in place in it stands for it, and its whole file system is synced.
    ::flock(newFile.get(), LOCK_UN);
    noted.flushable = std::move(newFile);
    noted.wholeFileSystem = true;
  }
  replacedFolders_.push_back(std::move(noted));
}

FolderFlushResult PosixFileSystem::flushReplacedFolders() {
  std::vector<ReplacedFolder> folders;
  folders.swap(replacedFolders_);
  FolderFlushResult result;
  for (ReplacedFolder& folder : folders) {
#ifdef __linux__
    const int synced =
        folder.wholeFileSystem ? ::syncfs(folder.flushable.get()) : ::fsync(folder.flushable.get());
#else
    if (folder.wholeFileSystem) {
      ::sync();
    }
    const int synced = folder.wholeFileSystem ? 0 : ::fsync(folder.flushable.get());
#endif
    HostError error = synced == 0 ? HostError::kNone : lastError();
    if (::close(folder.flushable.release()) != 0 && error == HostError::kNone) {
      error = lastError();
    }
    if (error != HostError::kNone && result.ok()) {
      result = FolderFlushResult{error, folder.path, folder.target};
    }
  }
  return result;
}

void removePendingTempFiles() noexcept {
  int savedErrno = errno;
  for (int slot = 0; slot < kPendingSlots; ++slot) {
    if (pendingUsed[slot] != 0) {
      ::unlinkat(pendingSlots[slot].folder, pendingSlots[slot].name, 0);
      pendingUsed[slot] = 0;
    }
  }
  errno = savedErrno;
}

std::string temporaryFileName(const std::string& random) {
  return std::string(kNewFilePrefix) + random;
}

}  // namespace arealist
