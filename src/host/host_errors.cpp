#include "host/host_errors.h"

#include <cerrno>

#include "base/failures.h"

namespace arealist {

std::int16_t dosErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return 5;
    case EBADF:
      return 6;
    case ENOMEM:
      return 8;
    case EINVAL:
      return 12;
    case ENXIO:
    case ENODEV:
      return 15;
    case EBUSY:
    case ETXTBSY:
      return 32;
    default:
      return 31;
  }
}

std::int16_t errorNumberFromErrno(int error, MissingPart where) {
  switch (error) {
    case EIO:
      return kErrorDeviceIo;
    case ENOSPC:
    case EFBIG:  // the file-size limit: the room given to the file is full
#ifdef EDQUOT
    case EDQUOT:
#endif
      return kErrorDiskFull;
    case ENAMETOOLONG:
    case EINVAL:
      return kErrorBadFileName;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS:
      return kErrorPermissionDenied;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
      return kErrorDriveNotReady;
    case EISDIR:
    case EBUSY:
      return kErrorPathFileAccess;
    case ENOTDIR:
      return kErrorPathNotFound;
    case ENOENT:
      return where == MissingPart::kDirectoryPart ? kErrorPathNotFound : kErrorFileNotFound;
    case ENOMEM:
      return kErrorOutOfMemory;
    case EBADF:
      return kErrorMisuse;
    default:
      return kErrorDeviceIo;
  }
}

}  // namespace arealist
