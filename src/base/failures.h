// The three roads by which a Part ends the run, as values it throws: a failing
// service result (ServiceFailure, for the ECode report), an input the readers reject
// (FatalInputFailure, for the fatal input report) and anything else
// (UnexpectedFailure, for the run-time failure report). The driver catches them in
// one place, shows the report and ends the run; no Part reports or ends anything
// itself.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace arealist {

// An unexpected failure: anything that is neither a failing service result nor an
// input the readers reject. It carries the ErrorNumber that the run-time failure
// report shows (5 misuse, 6 overflow, 7 out of memory, 53 file gone, 57 device I/O
// error, 61 disk full, 64 bad file name, 67 too many files, 70 permission denied,
// 71 drive not ready, 72 media error, 75 path or file access error, 76 path not
// found).
class UnexpectedFailure : public std::exception {
 public:
  explicit UnexpectedFailure(std::int16_t errorNumber, std::string what = {})
      : errorNumber_(errorNumber), what_(std::move(what)) {}
  std::int16_t errorNumber() const { return errorNumber_; }
  const char* what() const noexcept override {
    return what_.empty() ? "unexpected failure" : what_.c_str();
  }

 private:
  std::int16_t errorNumber_;
  std::string what_;
};

// A file or store operation returned a failing ECode. The ECode report shows it
// beside Element, the ConferenceStore's highest element number.
class ServiceFailure : public std::exception {
 public:
  ServiceFailure(std::int16_t eCode, std::int16_t element) : eCode_(eCode), element_(element) {}
  std::int16_t eCode() const { return eCode_; }
  std::int16_t element() const { return element_; }
  const char* what() const noexcept override { return "a file or store operation failed"; }

 private:
  std::int16_t eCode_;
  std::int16_t element_;
};

// A reader rejected its input (a file not found, a configuration format error, no
// usable highest conference number). The fatal input report shows FailureText and
// BadLine, which is empty except for the format error.
class FatalInputFailure : public std::exception {
 public:
  explicit FatalInputFailure(std::string failureText, std::string badLine = {})
      : failureText_(std::move(failureText)), badLine_(std::move(badLine)) {}
  const std::string& failureText() const { return failureText_; }
  const std::string& badLine() const { return badLine_; }
  const char* what() const noexcept override { return failureText_.c_str(); }

 private:
  std::string failureText_;
  std::string badLine_;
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
