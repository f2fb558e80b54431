#include "host/posix/path_walk_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string_view>
#include <vector>

#ifdef __linux__
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

#include "base/text.h"
#include "host/posix/posix_errors.h"

#ifndef O_PATH
// A host without O_PATH holds each part open for reading instead.
#define O_PATH O_RDONLY
#endif

namespace arealist::posix {
namespace {

constexpr int kMaxLinks = 40;

std::string joined(const std::string& folder, const std::string& name) {
  if (folder == "/") {
    return "/" + name;
  }
  return folder + "/" + name;
}

std::string parentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return path + "/..";
  }
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The folders of a path of two parts or more: all but its last part.
std::string folderPartOf(const std::string& path) {
  std::string folders = path.substr(0, path.find_last_not_of('/') + 1);
  const std::size_t slash = folders.rfind('/');
  if (slash == std::string::npos) {
    return std::string(1, '.');
  }
  folders.resize(slash == 0 ? 1 : slash);
  return folders;
}

// openat(2) of a part as a path only (no data, no side effects of an open).
int openPart(int folder, const char* name, int flags) {
  int fd;
  do {
    fd = ::openat(folder, name, O_PATH | O_CLOEXEC | flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The folder a walk starts from: the root or the working directory.
HostValue<WalkedFolder> startingFolder(bool absolute) {
  HostValue<WalkedFolder> result;
  result.value.fd.reset(openPart(AT_FDCWD, absolute ? "/" : ".", O_DIRECTORY));
  if (!result.value.fd.valid() || ::fstat(result.value.fd.get(), &result.value.status) != 0) {
    return failure<WalkedFolder>(lastError());
  }
  result.value.path.assign(1, absolute ? '/' : '.');
  return result;
}

// An entry held (O_PATH) with its status.
struct HeldEntry {
  Descriptor fd;
  struct stat status {};
};

// `path` opened in one call with `flags` (O_PATH and more), refusing any link on the
// way: nullopt when a link is met (or the system cannot do it), and the path must be
// walked part by part. Any other failure is the one the walk would meet, since it
// meets the same parts in the same order. With O_NOFOLLOW, a link as the last part is
// held itself.
std::optional<HostValue<HeldEntry>> openAtOnce(const std::string& path, int flags) {
#if defined(__linux__) && defined(SYS_openat2)
  static bool unavailable = false;
  if (unavailable) {
    return std::nullopt;
  }
  struct open_how how {};
  how.flags = static_cast<std::uint64_t>(O_PATH | O_CLOEXEC | flags);
  how.resolve = RESOLVE_NO_SYMLINKS;
  long fd;
  do {
    fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    switch (errno) {
      case ELOOP:
      case EAGAIN:
        return std::nullopt;
      case ENOSYS:
      case EPERM:  // a filter that refuses the call
      case EINVAL:
      case E2BIG:
        unavailable = true;
        return std::nullopt;
      default:
        return failure<HeldEntry>(lastError());
    }
  }
  HostValue<HeldEntry> result;
  result.value.fd.reset(static_cast<int>(fd));
  if (::fstat(result.value.fd.get(), &result.value.status) != 0) {
    return failure<HeldEntry>(lastError());
  }
  return result;
#else
  (void)path;
  (void)flags;
  return std::nullopt;
#endif
}

// The target of the link held by `link` (O_PATH, O_NOFOLLOW).
HostValue<std::string> linkTarget(int link) {
  HostValue<std::string> result;
  std::string target(PATH_MAX, '\0');
  for (;;) {
    ssize_t length = ::readlinkat(link, "", target.data(), target.size());
    if (length < 0) {
      return failure<std::string>(lastError());
    }
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      result.value = std::move(target);
      return result;
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace

HostError lastError() {
  return hostErrorFromErrno(errno);
}

void Descriptor::reset(int fd) noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
  }
  fd_ = fd;
}

bool mayFollowLink(const struct stat& link, const struct stat& folder) {
  const bool othersMayWrite = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  const bool ownedByTrusted = link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
  return !othersMayWrite && ownedByTrusted;
}

HostValue<PathEnd> walkPath(const std::string& path) {
  const bool absolute = !path.empty() && path[0] == '/';
  const std::vector<std::string> parts = partsBetween(path, '/');
  // The folder reached, and the parts still to walk from it, the next one last.
  WalkedFolder folder;
  std::vector<std::string> pending;
  std::optional<HostValue<HeldEntry>> held;
  if (parts.size() >= 2) {
    held = openAtOnce(folderPartOf(path), O_DIRECTORY);
  }
  if (held.has_value()) {
    if (!held->ok()) {
      return failure<PathEnd>(held->error);
    }
    folder = WalkedFolder{std::move(held->value.fd), held->value.status, folderPartOf(path)};
    pending.push_back(parts.back());
  } else {
    HostValue<WalkedFolder> start = startingFolder(absolute);
    if (!start.ok()) {
      return failure<PathEnd>(start.error);
    }
    folder = std::move(start.value);
    pending.assign(parts.rbegin(), parts.rend());
  }

  HostValue<PathEnd> result;
  PathEnd& end = result.value;
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.back());
    pending.pop_back();
    const std::string_view name = part;
    if (name == ".") {
      continue;
    }
    if (name == "..") {
      // ".." is never a link: the folder above the one held.
      Descriptor above(openPart(folder.fd.get(), "..", O_DIRECTORY));
      if (!above.valid() || ::fstat(above.get(), &folder.status) != 0) {
        return failure<PathEnd>(lastError());
      }
      folder.fd = std::move(above);
      folder.path = parentOf(folder.path);
      continue;
    }
    const bool last = pending.empty();
    Descriptor entry(openPart(folder.fd.get(), part.c_str(), O_NOFOLLOW));
    if (!entry.valid()) {
      if (last && errno == ENOENT) {
        end.folder = std::move(folder);
        end.name = std::move(part);
        return result;
      }
      return failure<PathEnd>(lastError());
    }
    struct stat status {};
    if (::fstat(entry.get(), &status) != 0) {
      return failure<PathEnd>(lastError());
    }
    if (S_ISLNK(status.st_mode)) {
      if (!mayFollowLink(status, folder.status)) {
        if (!last) {
          return failure<PathEnd>(HostError::kAccessDenied);
        }
        end.untrustedLink = true;
      } else {
        if (++links > kMaxLinks) {
          return failure<PathEnd>(hostErrorFromErrno(ELOOP));
        }
        HostValue<std::string> target = linkTarget(entry.get());
        if (!target.ok()) {
          return failure<PathEnd>(target.error);
        }
        std::vector<std::string> targetParts = partsBetween(target.value, '/');
        pending.insert(pending.end(), targetParts.rbegin(), targetParts.rend());
        if (!target.value.empty() && target.value[0] == '/') {
          HostValue<WalkedFolder> root = startingFolder(true);
          if (!root.ok()) {
            return failure<PathEnd>(root.error);
          }
          folder = std::move(root.value);
        }
        continue;
      }
    }
    if (last) {
      end.folder = std::move(folder);
      end.name = std::move(part);
      end.entry = std::move(entry);
      end.status = status;
      return result;
    }
    if (!S_ISDIR(status.st_mode)) {
      return failure<PathEnd>(HostError::kPathNotFound);
    }
    folder.path = joined(folder.path, part);
    folder.fd = std::move(entry);
    folder.status = status;
  }
  // The path names a folder itself (the root, or a last part "." or ".."): that
  // folder is its own last part.
  end.entry.reset(::fcntl(folder.fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!end.entry.valid()) {
    return failure<PathEnd>(lastError());
  }
  end.status = folder.status;
  end.folder = std::move(folder);
  return result;
}

HostValue<WalkedFolder> folderAt(PathEnd end) {
  if (end.untrustedLink) {
    return failure<WalkedFolder>(HostError::kAccessDenied);
  }
  if (!end.exists()) {
    return failure<WalkedFolder>(HostError::kNotFound);
  }
  if (!S_ISDIR(end.status.st_mode)) {
    return failure<WalkedFolder>(HostError::kPathNotFound);
  }
  HostValue<WalkedFolder> result;
  if (end.name.empty()) {
    result.value = std::move(end.folder);
    return result;
  }
  result.value.path = joined(end.folder.path, end.name);
  result.value.fd = std::move(end.entry);
  result.value.status = end.status;
  return result;
}

HostValue<PathEnd> lookAtPath(const std::string& path) {
  // Most paths hold no link at all: the last part is held in one call, and only a link
  // (on the way, or as the last part, to be judged) takes the walk part by part.
  std::optional<HostValue<HeldEntry>> held = openAtOnce(path, O_NOFOLLOW);
  if (!held.has_value() || (held->ok() && S_ISLNK(held->value.status.st_mode))) {
    HostValue<PathEnd> walked = walkPath(path);
    if (walked.ok() && !walked.value.exists()) {
      walked.error = HostError::kNotFound;
    }
    return walked;
  }
  if (!held->ok()) {
    return failure<PathEnd>(held->error);
  }
  HostValue<PathEnd> result;
  std::vector<std::string> parts = partsBetween(path, '/');
  result.value.name = parts.empty() ? std::string(".") : parts.back();
  result.value.folder.path = folderPartOf(path);
  result.value.entry = std::move(held->value.fd);
  result.value.status = held->value.status;
  return result;
}

HostValue<WalkedFolder> walkToFolder(const std::string& path) {
  HostValue<PathEnd> end = lookAtPath(path);
  if (!end.ok()) {
    return failure<WalkedFolder>(end.error);
  }
  return folderAt(std::move(end.value));
}

}  // namespace arealist::posix
