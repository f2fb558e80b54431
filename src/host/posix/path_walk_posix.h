// The one path rule of the POSIX host: every path the file system opens, lists, looks
// up or replaces a file in is resolved here, one part at a time, so that a symbolic
// link on any part of it (a folder on the way, the last part) is judged before it is
// followed, and what was judged is what the caller then uses: each part is held by a
// descriptor (O_PATH), and the caller opens, lists, renames and removes relative to
// the descriptor of the folder the walk ended in.
//
// A link is followed only when it may be trusted: the folder that holds it is writable
// by its owner alone (neither by the group nor by others), and the link belongs to the
// user running the program or to that folder's owner. Any other link may have been
// planted by a user who can write the folder, to make the run read or write wherever
// that user chose: it is never followed. Up to 40 links are followed in one path.
//
// An absolute path is walked from the root, a relative one from the working
// directory. A path whose folders hold no link at all is opened in one call where
// the system can (openat2 with RESOLVE_NO_SYMLINKS); one that meets a link is walked
// part by part.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>

#include "host/file_system.h"

namespace arealist::posix {

// The error of the system call that just failed (errno).
HostError lastError();

// A value of a call that failed with `error`.
template <class T>
HostValue<T> failure(HostError error) {
  HostValue<T> result;
  result.error = error;
  return result;
}

// A file descriptor that is closed when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset(other.release());
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) noexcept;

 private:
  int fd_ = -1;
};

// A folder the walk reached: its descriptor (O_PATH, good for the *at calls), its
// status, and its path as the walk reached it (for reports only: it is never opened
// again by that path).
struct WalkedFolder {
  Descriptor fd;
  struct stat status {};
  std::string path;
};

// Where a path ends: the folder that holds its last part, with every link on the way
// judged and the trusted ones followed, and the last part in it.
struct PathEnd {
  WalkedFolder folder;
  // The last part's name in `folder`; empty when the path names a folder by "." or
  // ".." or is the root itself, and `folder` is then that folder.
  std::string name;
  // The last part as it is: its descriptor (O_PATH) and its status; not valid when
  // nothing of that name is there.
  Descriptor entry;
  struct stat status {};
  // The last part is a symbolic link that may not be followed: `entry` and `status`
  // are those of the link itself.
  bool untrustedLink = false;

  bool exists() const { return entry.valid(); }
};

// Walks `path`. A trusted link as the last part is followed too; an untrusted one
// is given as it is (untrustedLink). Fails with the error of the part that could not
// be walked: a missing folder on the way is kNotFound, one that is a file
// kPathNotFound, an untrusted link on the way kAccessDenied, too many links ELOOP's
// error.
HostValue<PathEnd> walkPath(const std::string& path);

// The last part of `path`, as walkPath gives it, but without the folder that holds it
// (`folder` is not held, its path alone is given), for a caller that only looks at
// the entry: a path without any link is held in one call. A last part that is not
// there is kNotFound, as a missing folder on the way is.
HostValue<PathEnd> lookAtPath(const std::string& path);

// The folder that `path` names, reached as lookAtPath reaches it: kAccessDenied when it
// is an untrusted link, kPathNotFound when it is no folder, kNotFound when it is not
// there.
HostValue<WalkedFolder> walkToFolder(const std::string& path);

// The folder `end` names when it is one (its last part a folder, or no last part).
HostValue<WalkedFolder> folderAt(PathEnd end);

// Whether a symbolic link with status `link`, held in the folder of status `folder`,
// may be followed.
bool mayFollowLink(const struct stat& link, const struct stat& folder);

}  // namespace arealist::posix
