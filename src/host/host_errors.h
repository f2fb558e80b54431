// The one translation of the host's errors: an errno becomes the DOS error code that
// the file services report (256 + code for the guarded operations), or the
// ErrorNumber of an unexpected failure of the text files. Both tables live here and
// nowhere else.
#pragma once

#include <cstdint>

namespace arealist {

// The DOS error code of an errno: ENOENT 2; ENOTDIR, ENAMETOOLONG 3; EMFILE, ENFILE 4;
// EACCES, EPERM, EROFS, EISDIR 5; EBADF 6; ENOMEM 8; EINVAL 12; ENXIO, ENODEV 15;
// EBUSY, ETXTBSY 32; EIO and every other errno 31 (general failure).
std::int16_t dosErrorFromErrno(int error);

// Where a missing entry was met while a name was followed.
enum class MissingPart {
  kLastComponent,  // the file itself is missing: 53, file not found
  kDirectoryPart,  // a directory on the way is missing: 76, path not found
};

// The ErrorNumber of an errno: EIO 57; ENOSPC, EDQUOT, EFBIG 61; ENAMETOOLONG, EINVAL 64;
// EMFILE, ENFILE 67; EACCES, EPERM, EROFS 70; ENXIO, ENODEV, ENOMEDIUM 71; EISDIR,
// EBUSY 75; ENOTDIR 76; ENOENT 53 or 76 as `where` says; ENOMEM 7; EBADF 5 (a handle
// of our own that is not open is a misuse); every other errno 57.
std::int16_t errorNumberFromErrno(int error, MissingPart where = MissingPart::kLastComponent);

}  // namespace arealist
