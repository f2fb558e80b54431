// The one translation of Windows errors (GetLastError) into the program's vocabulary
// of host errors. Most Win32 error numbers below 90 are the DOS error codes
// themselves, so each row says what DOS meant by the number.
#pragma once

#include <cstdint>

#include "host/file_system.h"

namespace arealist {

// ERROR_FILE_NOT_FOUND (2) not found; ERROR_PATH_NOT_FOUND (3), ERROR_BAD_NETPATH,
// ERROR_BAD_NET_NAME, ERROR_DIRECTORY (a file where a directory is wanted) path not
// found; ERROR_FILENAME_EXCED_RANGE name too long; ERROR_INVALID_NAME,
// ERROR_BAD_PATHNAME, ERROR_INVALID_PARAMETER, ERROR_NEGATIVE_SEEK,
// ERROR_INVALID_ACCESS (12) invalid argument; ERROR_TOO_MANY_OPEN_FILES (4) too many
// open files; ERROR_ACCESS_DENIED (5), ERROR_WRITE_PROTECT (19),
// ERROR_PRIVILEGE_NOT_HELD, ERROR_DELETE_PENDING access denied; ERROR_INVALID_HANDLE (6) bad
// handle; ERROR_NOT_ENOUGH_MEMORY (8), ERROR_OUTOFMEMORY (14) out of memory; ERROR_INVALID_DRIVE
// (15), ERROR_BAD_UNIT (20), ERROR_DEV_NOT_EXIST, ERROR_NETNAME_DELETED no device; ERROR_NOT_READY
// (21), ERROR_NO_MEDIA_IN_DRIVE, ERROR_MEDIA_CHANGED, ERROR_UNRECOGNIZED_MEDIA no medium;
// ERROR_SHARING_VIOLATION (32), ERROR_LOCK_VIOLATION (33), ERROR_BUSY,
// ERROR_UNABLE_TO_REMOVE_REPLACED busy; ERROR_HANDLE_DISK_FULL (39), ERROR_DISK_FULL (112),
// ERROR_DISK_QUOTA_EXCEEDED disk full; ERROR_FILE_TOO_LARGE a file too large;
// ERROR_NOT_SAME_DEVICE (17) a rename across file systems; every other number (the
// disk's media errors 23 to 31 among them) an I/O error. 0 is kNone.
HostError hostErrorFromWin32(std::uint32_t error);

// ERROR_DISK_QUOTA_EXCEEDED, which not every SDK's headers name.
inline constexpr std::uint32_t kDiskQuotaExceeded = 1295;

}  // namespace arealist
