// The one translation of POSIX errors into the program's vocabulary of host errors.
#pragma once

#include "host/file_system.h"

namespace arealist {

// ENOENT not found; ENOTDIR path not found; ENAMETOOLONG name too long; EINVAL
// invalid argument; EMFILE, ENFILE too many open files; EACCES, EPERM, EROFS access
// denied; EISDIR a directory; EBADF bad handle; ENOMEM out of memory; ENXIO, ENODEV
// no device; ENOMEDIUM no medium; EBUSY busy; ETXTBSY a running program; ENOSPC,
// EDQUOT disk full; EFBIG a file too large; EXDEV a rename across file systems; EIO
// and every other errno an I/O error. 0 is kNone. (getcwd's ENOENT is the host's own
// to tell: the working directory has gone.)
HostError hostErrorFromErrno(int error);

}  // namespace arealist
