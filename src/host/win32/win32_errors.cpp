/*
 * Turns a Windows error number into a HostError with a single stateless switch that never asks the
 * system itself, so the caller has to take the number from GetLastError before another Win32 call
 * replaces it.
 */
#include "host/win32/win32_errors.h"

#include <windows.h>

namespace arealist {

HostError hostErrorFromWin32(std::uint32_t error) {
  switch (error) {
    // Success needs its own row, because the default would report 0 as kIoError.
    case ERROR_SUCCESS:
      return HostError::kNone;
    case ERROR_FILE_NOT_FOUND:
      return HostError::kNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
      return HostError::kPathNotFound;
    case ERROR_FILENAME_EXCED_RANGE:
      return HostError::kNameTooLong;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK:
    case ERROR_INVALID_ACCESS:
      return HostError::kInvalidArgument;
    case ERROR_TOO_MANY_OPEN_FILES:
      return HostError::kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_DELETE_PENDING:
      return HostError::kAccessDenied;
    case ERROR_INVALID_HANDLE:
      return HostError::kBadHandle;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return HostError::kOutOfMemory;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NETNAME_DELETED:
      return HostError::kNoDevice;
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_MEDIA_CHANGED:
    case ERROR_UNRECOGNIZED_MEDIA:
      return HostError::kNoMedium;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
      return HostError::kBusy;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    // A number can stand in one row only, since duplicate case labels do not compile.
    case kDiskQuotaExceeded:
      return HostError::kDiskFull;
    case ERROR_FILE_TOO_LARGE:
      return HostError::kFileTooLarge;
    case ERROR_NOT_SAME_DEVICE:
      return HostError::kCrossDevice;
    // A number without a row ends here, so no input is left unanswered: ERROR_CRC,
    // ERROR_GEN_FAILURE and ERROR_ALREADY_EXISTS all come out as kIoError.
    default:
      return HostError::kIoError;
  }
}

}  // namespace arealist
