// The one translation of host errors into the numbers the program reports: the DOS
// error code of the file services (which add 256 for the guarded operations), and
// the ErrorNumber of an unexpected failure of the text files. Each host maps its own
// errors onto HostError once (host/posix/posix_errors.h); this table is the same on
// every host.
#pragma once

#include <cstdint>

#include "host/file_system.h"

namespace arealist {

// The DOS error code: not found 2; path not found, no working directory, name too
// long 3; too many open files 4; access denied, a directory 5; bad handle 6; out of
// memory 8; invalid argument 12 (invalid access); no device 15 (invalid drive); busy, a
// running program 32 (sharing violation); no medium, disk full, a file too large, a
// rename across file systems, a file beyond the DOS size, an I/O error 31 (general
// failure). kNone gives 0.
std::int16_t dosErrorCode(HostError error);

// The ErrorNumber: not found 53; path not found, no working directory 76; name too
// long, invalid argument 64; too many open files 67; access denied 70; no device, no
// medium 71; a directory, busy 75; bad handle 5 (a handle of the program's own that
// is not open is a misuse); out of memory 7; disk full, a file too large 61; a running
// program, a rename across file systems, a file beyond the DOS size, an I/O error 57.
// kNone gives 0.
std::int16_t errorNumberOf(HostError error);

// The system's reason in the operator's words, for the line that names a failed
// file: "no such file", "no such folder", "permission denied", "is a folder", ...
// Empty for kNone.
const char* reasonOf(HostError error);

}  // namespace arealist
