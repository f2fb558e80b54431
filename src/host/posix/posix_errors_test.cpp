#include "host/posix/posix_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "host/host_errors.h"

namespace arealist {
namespace {

struct ErrnoCase {
  int error;
  const char* name;
  std::int16_t dosError;
  std::int16_t errorNumber;
};

// Every errno that the host meets in practice, with both numbers the program reports
// for it.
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
    {EDQUOT, "EDQUOT", 31, 61},
    {EFBIG, "EFBIG", 31, 61},
    {EXDEV, "EXDEV", 31, 57},
    {ENOMEDIUM, "ENOMEDIUM", 31, 71},
    {ELOOP, "ELOOP", 31, 57},
    {EEXIST, "EEXIST", 31, 57},
};

TEST(PosixErrors, EachErrnoHasItsDosCodeAndErrorNumber) {
  for (const ErrnoCase& row : kCases) {
    HostError error = hostErrorFromErrno(row.error);
    EXPECT_EQ(dosErrorCode(error), row.dosError) << row.name;
    EXPECT_EQ(errorNumberOf(error), row.errorNumber) << row.name;
  }
  EXPECT_EQ(hostErrorFromErrno(0), HostError::kNone);
  EXPECT_EQ(dosErrorCode(HostError::kNone), 0);
}

// The reason on the line that names a failed file: what the system answered, in
// words, and "input/output error" only for an input/output error.
TEST(PosixErrors, EachErrnoIsNamedAsWhatItIs) {
  const struct {
    int error;
    const char* reason;
  } cases[] = {
      {EIO, "input/output error"},
      {ENOSPC, "no space left on the disk"},
      {EFBIG, "file too large for the system's file-size limit"},
      {EXDEV, "the new file and the file it replaces are on different file systems"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(reasonOf(hostErrorFromErrno(c.error)), c.reason) << c.reason;
  }
}

}  // namespace
}  // namespace arealist
