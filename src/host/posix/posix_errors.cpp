/*
 * Maps an errno value to a host error through one stateless switch. It works on the number passed
 * in and never reads errno itself, so a caller must take errno before another call changes it.
 */
#include "host/posix/posix_errors.h"

#include <cerrno>

namespace arealist {

HostError hostErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return HostError::kNone;
    case ENOENT:
      return HostError::kNotFound;
    case ENOTDIR:
      return HostError::kPathNotFound;
    case ENAMETOOLONG:
      return HostError::kNameTooLong;
    case EINVAL:
      return HostError::kInvalidArgument;
    case EMFILE:
    case ENFILE:
      return HostError::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
      return HostError::kAccessDenied;
    case EISDIR:
      return HostError::kIsADirectory;
    case EBADF:
      return HostError::kBadHandle;
    case ENOMEM:
      return HostError::kOutOfMemory;
    case ENXIO:
    case ENODEV:
      return HostError::kNoDevice;
#ifdef ENOMEDIUM
    // Compiled only where the system defines this errno; elsewhere no value gives kNoMedium.
    case ENOMEDIUM:
      return HostError::kNoMedium;
#endif
    case EBUSY:
      return HostError::kBusy;
    case ETXTBSY:
      return HostError::kRunningProgram;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return HostError::kDiskFull;
    case EFBIG:
      return HostError::kFileTooLarge;
    case EXDEV:
      return HostError::kCrossDevice;
    // ELOOP ends here, so a walk that exceeds its 40 links reports kIoError.
    default:
      return HostError::kIoError;
  }
}

}  // namespace arealist
