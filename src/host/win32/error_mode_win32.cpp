/*
 * Adds two flags to the process's error mode, keeping those already set.
 */
#include "host/win32/error_mode_win32.h"

#include <windows.h>

namespace arealist {

void quietDriveErrors() {
  ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

}  // namespace arealist
