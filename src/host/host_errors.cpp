#include "host/host_errors.h"

#include "base/failures.h"

namespace arealist {

std::int16_t dosErrorCode(HostError error) {
  switch (error) {
    case HostError::kNone:
      return 0;
    case HostError::kNotFound:
      return 2;
    case HostError::kPathNotFound:
    case HostError::kNameTooLong:
      return 3;
    case HostError::kTooManyOpenFiles:
      return 4;
    case HostError::kAccessDenied:
    case HostError::kIsADirectory:
      return 5;
    case HostError::kBadHandle:
      return 6;
    case HostError::kOutOfMemory:
      return 8;
    case HostError::kInvalidArgument:
      return 12;
    case HostError::kNoDevice:
      return 15;
    case HostError::kBusy:
    case HostError::kRunningProgram:
      return 32;
    case HostError::kNoMedium:
    case HostError::kDiskFull:
    case HostError::kIoError:
      return 31;
  }
  return 31;
}

std::int16_t errorNumberOf(HostError error) {
  switch (error) {
    case HostError::kNone:
      return 0;
    case HostError::kNotFound:
      return kErrorFileNotFound;
    case HostError::kPathNotFound:
      return kErrorPathNotFound;
    case HostError::kNameTooLong:
    case HostError::kInvalidArgument:
      return kErrorBadFileName;
    case HostError::kTooManyOpenFiles:
      return kErrorTooManyFiles;
    case HostError::kAccessDenied:
      return kErrorPermissionDenied;
    case HostError::kNoDevice:
    case HostError::kNoMedium:
      return kErrorDriveNotReady;
    case HostError::kIsADirectory:
    case HostError::kBusy:
      return kErrorPathFileAccess;
    case HostError::kBadHandle:
      return kErrorMisuse;
    case HostError::kOutOfMemory:
      return kErrorOutOfMemory;
    case HostError::kDiskFull:
      return kErrorDiskFull;
    case HostError::kRunningProgram:
    case HostError::kIoError:
      return kErrorDeviceIo;
  }
  return kErrorDeviceIo;
}

}  // namespace arealist
