// An unexpected failure: anything that is neither a failing service result nor an
// input the readers reject. It carries the ErrorNumber that the run-time failure
// report shows (5 misuse, 6 overflow, 7 out of memory, 53 file gone, 57 device I/O
// error, 61 disk full, 64 bad file name, 67 too many files, 70 permission denied,
// 71 drive not ready, 72 media error, 75 path or file access error, 76 path not
// found).
#pragma once

#include <cstdint>
#include <string>

namespace arealist {

class UnexpectedFailure {
 public:
  explicit UnexpectedFailure(std::int16_t errorNumber, std::string what = {})
      : errorNumber_(errorNumber), what_(std::move(what)) {}
  std::int16_t errorNumber() const { return errorNumber_; }
  const std::string& what() const { return what_; }

 private:
  std::int16_t errorNumber_;
  std::string what_;
};

inline constexpr std::int16_t kErrorMisuse = 5;
inline constexpr std::int16_t kErrorOverflow = 6;
inline constexpr std::int16_t kErrorOutOfMemory = 7;
inline constexpr std::int16_t kErrorFileNotFound = 53;
inline constexpr std::int16_t kErrorDeviceIo = 57;
inline constexpr std::int16_t kErrorDiskFull = 61;
inline constexpr std::int16_t kErrorBadFileName = 64;
inline constexpr std::int16_t kErrorTooManyFiles = 67;
inline constexpr std::int16_t kErrorPermissionDenied = 70;
inline constexpr std::int16_t kErrorDriveNotReady = 71;
inline constexpr std::int16_t kErrorMediaError = 72;
inline constexpr std::int16_t kErrorPathFileAccess = 75;
inline constexpr std::int16_t kErrorPathNotFound = 76;

}  // namespace arealist
