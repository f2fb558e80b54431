// The three roads by which a Part ends the run, as values it throws: a failing
// service result (ServiceFailure, for the ECode report), an input the readers reject
// (FatalInputFailure, for the fatal input report) and anything else
// (UnexpectedFailure, for the run-time failure report). The driver catches them in
// one place, shows the report and ends the run; no Part reports or ends anything
// itself.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace arealist {

// The file a failure concerned, in the operator's terms: what was being done to it,
// the DOS name the run used, the host path that name stands for (or would stand for,
// when a folder on the way is missing) and the system's reason. The screen's reports
// do not show it; the run names it on standard error once the screen is handed back.
struct FileFailure {
  std::string operation;  // "read", "write", "open", "look for", ...
  std::string dosName;
  std::string hostPath;  // empty when the name gave none
  std::string reason;    // "no such folder", "permission denied", ...
  std::string note;      // more on the operation, or empty
};

// Where the input that a reader rejected stands: the file by the name it was found
// as, the 1-based number of the line (0 when the failure is not on one line) and that
// line whole, and what is wrong, in words.
struct InputPlace {
  std::string file;
  int lineNumber = 0;
  std::string wholeLine;
  std::string cause;
};

// The cause of an input file that was not found.
inline constexpr const char* kNotFoundCause = "not found";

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
  UnexpectedFailure(std::int16_t errorNumber, FileFailure file)
      : errorNumber_(errorNumber), file_(std::move(file)) {}
  std::int16_t errorNumber() const { return errorNumber_; }
  // The file it concerned, when it was a file's.
  const std::optional<FileFailure>& file() const { return file_; }
  const char* what() const noexcept override {
    return what_.empty() ? "unexpected failure" : what_.c_str();
  }

 private:
  std::int16_t errorNumber_;
  std::string what_;
  std::optional<FileFailure> file_;
};

// A file or store operation returned a failing ECode. The ECode report shows it
// beside Element, the ConferenceStore's highest element number.
class ServiceFailure : public std::exception {
 public:
  ServiceFailure(std::int16_t eCode, std::int16_t element,
                 std::optional<FileFailure> file = std::nullopt)
      : eCode_(eCode), element_(element), file_(std::move(file)) {}
  std::int16_t eCode() const { return eCode_; }
  std::int16_t element() const { return element_; }
  // The file whose operation failed; none for a store operation.
  const std::optional<FileFailure>& file() const { return file_; }
  const char* what() const noexcept override { return "a file or store operation failed"; }

 private:
  std::int16_t eCode_;
  std::int16_t element_;
  std::optional<FileFailure> file_;
};

// A reader rejected its input (a file not found, a configuration format error, no
// usable highest conference number). The fatal input report shows FailureText and
// BadLine, which is empty except for the format error.
class FatalInputFailure : public std::exception {
 public:
  explicit FatalInputFailure(std::string failureText, std::string badLine = {},
                             InputPlace place = {})
      : failureText_(std::move(failureText)),
        badLine_(std::move(badLine)),
        place_(std::move(place)) {}
  const std::string& failureText() const { return failureText_; }
  const std::string& badLine() const { return badLine_; }
  const InputPlace& place() const { return place_; }
  const char* what() const noexcept override { return failureText_.c_str(); }

 private:
  std::string failureText_;
  std::string badLine_;
  InputPlace place_;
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
