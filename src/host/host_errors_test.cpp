/*
 * Walks one table of errno values and checks both translations of each, to a DOS code and to an
 * error number. A second test covers the optional argument that says which part of a path was
 * missing, since ENOENT alone cannot tell an absent file from an absent directory.
 */
#include "host/host_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace arealist {
namespace {

struct ErrnoCase {
  int error;
  const char* name;
  std::int16_t dosError;
  std::int16_t errorNumber;
};

// Every errno that the host meets in practice, with both translations.
const ErrnoCase kCases[] = {
    {ENOENT, "ENOENT", 2, 53},
    {ENOTDIR, "ENOTDIR", 3, 76},
    {ENAMETOOLONG, "ENAMETOOLONG", 3, 64},
    {EMFILE, "EMFILE", 4, 67},
    {ENFILE, "ENFILE", 4, 67},
    {EACCES, "EACCES", 5, 70},
    {EPERM, "EPERM", 5, 70},
    {EROFS, "EROFS", 5, 70},
    {EISDIR, "EISDIR", 5, 75},
    {EBADF, "EBADF", 6, 5},
    {ENOMEM, "ENOMEM", 8, 7},
    {EINVAL, "EINVAL", 12, 64},
    {ENXIO, "ENXIO", 15, 71},
    {ENODEV, "ENODEV", 15, 71},
    {EBUSY, "EBUSY", 32, 75},
    {ETXTBSY, "ETXTBSY", 32, 57},
    {EIO, "EIO", 31, 57},
    {ENOSPC, "ENOSPC", 31, 61},
// Not every C library has these two (mingw-w64's has neither).
#ifdef EDQUOT
    {EDQUOT, "EDQUOT", 31, 61},
#endif
#ifdef ENOMEDIUM
    {ENOMEDIUM, "ENOMEDIUM", 31, 71},
#endif
    {ELOOP, "ELOOP", 31, 57},
    {EEXIST, "EEXIST", 31, 57},
};

TEST(HostErrors, EachErrnoHasItsDosCodeAndErrorNumber) {
  for (const ErrnoCase& row : kCases) {
    // The name is printed on failure because the numeric values of errno differ between systems. A
    // failed expectation does not end the loop, so one run shows every wrong row.
    EXPECT_EQ(dosErrorFromErrno(row.error), row.dosError) << row.name;
    EXPECT_EQ(errorNumberFromErrno(row.error), row.errorNumber) << row.name;
  }
}

// The argument changes the answer for ENOENT: 76 for a directory part, 53 for the last component.
// ENOTDIR gives 76 even with kLastComponent.
TEST(HostErrors, AMissingDirectoryOnTheWayIsPathNotFound) {
  EXPECT_EQ(errorNumberFromErrno(ENOENT, MissingPart::kDirectoryPart), 76);
  EXPECT_EQ(errorNumberFromErrno(ENOENT, MissingPart::kLastComponent), 53);
  EXPECT_EQ(errorNumberFromErrno(ENOTDIR, MissingPart::kLastComponent), 76);
}

}  // namespace
}  // namespace arealist
