/*
 * Checks the Windows error translation by its effect on what the program reports, not by the
 * HostError in between. A table row holds a Windows error and the two numbers expected for it. The
 * test sends the error through hostErrorFromWin32 and passes the result on to dosErrorCode and
 * errorNumberOf, so a changed row in any of the three mappings can show up here.
 */
#include "host/win32/win32_errors.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "host/host_errors.h"

namespace arealist {
namespace {

struct Win32Case {
  DWORD error;
  const char* name;
  // Several Windows numbers may share one code: ERROR_NOT_READY is 21 but is expected as 31, and a
  // lock violation, 33, as 32.
  std::int16_t dosError;
  // Tells apart failures that share a DOS code: of the rows with 31, no medium gives 71, a full
  // disk 61 and a general failure 57.
  std::int16_t errorNumber;
};

// The Windows errors that the host meets in practice, with both numbers the program
// reports for each. Where Windows kept a DOS number, the DOS error code is that
// number whenever the program's vocabulary has a word for it.
const Win32Case kCases[] = {
    {ERROR_FILE_NOT_FOUND, "ERROR_FILE_NOT_FOUND", 2, 53},
    {ERROR_PATH_NOT_FOUND, "ERROR_PATH_NOT_FOUND", 3, 76},
    {ERROR_DIRECTORY, "ERROR_DIRECTORY", 3, 76},
    {ERROR_BAD_NETPATH, "ERROR_BAD_NETPATH", 3, 76},
    {ERROR_FILENAME_EXCED_RANGE, "ERROR_FILENAME_EXCED_RANGE", 3, 64},
    {ERROR_INVALID_NAME, "ERROR_INVALID_NAME", 12, 64},
    {ERROR_TOO_MANY_OPEN_FILES, "ERROR_TOO_MANY_OPEN_FILES", 4, 67},
    {ERROR_ACCESS_DENIED, "ERROR_ACCESS_DENIED", 5, 70},
    {ERROR_WRITE_PROTECT, "ERROR_WRITE_PROTECT", 5, 70},
    {ERROR_INVALID_HANDLE, "ERROR_INVALID_HANDLE", 6, 5},
    {ERROR_NOT_ENOUGH_MEMORY, "ERROR_NOT_ENOUGH_MEMORY", 8, 7},
    {ERROR_INVALID_ACCESS, "ERROR_INVALID_ACCESS", 12, 64},
    {ERROR_INVALID_DRIVE, "ERROR_INVALID_DRIVE", 15, 71},
    {ERROR_NOT_READY, "ERROR_NOT_READY", 31, 71},
    {ERROR_NO_MEDIA_IN_DRIVE, "ERROR_NO_MEDIA_IN_DRIVE", 31, 71},
    {ERROR_SHARING_VIOLATION, "ERROR_SHARING_VIOLATION", 32, 75},
    {ERROR_LOCK_VIOLATION, "ERROR_LOCK_VIOLATION", 32, 75},
    {ERROR_UNABLE_TO_REMOVE_REPLACED, "ERROR_UNABLE_TO_REMOVE_REPLACED", 32, 75},
    {ERROR_HANDLE_DISK_FULL, "ERROR_HANDLE_DISK_FULL", 31, 61},
    {ERROR_DISK_FULL, "ERROR_DISK_FULL", 31, 61},
    {kDiskQuotaExceeded, "ERROR_DISK_QUOTA_EXCEEDED", 31, 61},
    {ERROR_FILE_TOO_LARGE, "ERROR_FILE_TOO_LARGE", 31, 61},
    {ERROR_NOT_SAME_DEVICE, "ERROR_NOT_SAME_DEVICE", 31, 57},
    {ERROR_CRC, "ERROR_CRC", 31, 57},
    {ERROR_GEN_FAILURE, "ERROR_GEN_FAILURE", 31, 57},
    {ERROR_ALREADY_EXISTS, "ERROR_ALREADY_EXISTS", 31, 57},
};

TEST(Win32Errors, EachErrorGivesItsDosErrorCodeAndErrorNumber) {
  for (const Win32Case& row : kCases) {
    HostError error = hostErrorFromWin32(row.error);
    EXPECT_EQ(dosErrorCode(error), row.dosError) << row.name;
    EXPECT_EQ(errorNumberOf(error), row.errorNumber) << row.name;
  }
  // Success is compared as a HostError, outside the table, whose rows are all failures.
  EXPECT_EQ(hostErrorFromWin32(ERROR_SUCCESS), HostError::kNone);
}

}  // namespace
}  // namespace arealist
