#include "driver/failure_reason.h"

#include <new>
#include <optional>

#include "base/cp437.h"
#include "fileio/dos_names.h"
#include "host/file_system.h"

namespace arealist {
namespace {

// What each ErrorNumber of an unexpected failure stands for.
struct ErrorMeaning {
  std::int16_t number;
  const char* words;
};

constexpr ErrorMeaning kErrorMeanings[] = {
    {kErrorMisuse, "a call that cannot be carried out"},
    {kErrorOverflow, "a number that overflows"},
    {kErrorOutOfMemory, "out of memory"},
    {kErrorFileNotFound, "file not found"},
    {kErrorDeviceIo, "device input/output error"},
    {kErrorDiskFull, "disk full"},
    {kErrorBadFileName, "bad file name"},
    {kErrorTooManyFiles, "too many files open"},
    {kErrorPermissionDenied, "permission denied"},
    {kErrorDriveNotReady, "drive not ready"},
    {kErrorMediaError, "disk media error"},
    {kErrorPathFileAccess, "path or file access error"},
    {kErrorPathNotFound, "path not found"},
};

std::string runTimeErrorText(std::int16_t number) {
  std::string text = "run-time error " + std::to_string(number);
  for (const ErrorMeaning& meaning : kErrorMeanings) {
    if (meaning.number == number) {
      text += ", ";
      text += meaning.words;
    }
  }
  return text;
}

// "<context>: <what>", or the bare `what` when no work was named.
std::string inContext(const std::string& errorContext, const std::string& what) {
  return errorContext.empty() ? what : errorContext + ": " + what;
}

// A file or store operation's failing ECode: file services give 256 and above.
std::string serviceFailureText(const ServiceFailure& failure) {
  const std::string code = "ECode " + std::to_string(failure.eCode());
  if (failure.file().has_value()) {
    return fileFailureText(*failure.file()) + " (" + code + ")";
  }
  if (failure.eCode() >= 256) {
    return "a file operation failed (" + code + ")";
  }
  return "the conference store refused an operation (" + code + ", Element " +
         std::to_string(failure.element()) + ")";
}

// Where a file that was not found was looked for.
std::string notFoundText(const std::string& name, HostFileSystem& host) {
  std::string text = name + " not found in the working directory";
  HostValue<std::string> working = host.workingDirectory();
  if (working.ok()) {
    text += " (" + working.value + ")";
  }
  std::optional<std::string> path = host.environment("PATH");
  if (!path.has_value()) {
    return text + ", and PATH is not set";
  }
  if (path->empty()) {
    return text + ", and PATH is empty";
  }
  return text + " nor in a directory of PATH (" + *path + ")";
}

}  // namespace

std::int16_t errorNumberOfFailure(const std::exception& failure) {
  if (const auto* unexpected = dynamic_cast<const UnexpectedFailure*>(&failure)) {
    return unexpected->errorNumber();
  }
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) {
    return kErrorOutOfMemory;
  }
  // A library call refused what it was asked (a range or length error).
  return kErrorMisuse;
}

std::string fileFailureText(const FileFailure& file) {
  std::string text = "cannot " + file.operation + " " + file.dosName;
  if (!file.hostPath.empty()) {
    text += " (" + file.hostPath + ")";
  }
  text += ": " + file.reason;
  if (!file.note.empty()) {
    text += "; " + file.note;
  }
  return text;
}

std::string inputFailureText(const FatalInputFailure& failure, HostFileSystem& host) {
  const InputPlace& place = failure.place();
  if (place.file.empty()) {
    return failure.failureText();
  }
  if (place.lineNumber > 0) {
    return place.file + ":" + std::to_string(place.lineNumber) + ": format error, " + place.cause +
           ": " + place.wholeLine;
  }
  if (place.cause == kNotFoundCause) {
    return notFoundText(place.file, host);
  }
  std::string text = place.file;
  ResolvedName resolved = DosNames(host).resolve(place.file);
  if (!resolved.path.empty()) {
    text += " (" + resolved.path + ")";
  }
  return text + ": " + place.cause;
}

std::string failureReason(const std::exception& failure, const std::string& errorContext,
                          HostFileSystem& host) {
  std::string text;
  if (const auto* service = dynamic_cast<const ServiceFailure*>(&failure)) {
    text = serviceFailureText(*service);
  } else if (const auto* input = dynamic_cast<const FatalInputFailure*>(&failure)) {
    text = inputFailureText(*input, host);
  } else {
    const auto* unexpected = dynamic_cast<const UnexpectedFailure*>(&failure);
    text = unexpected != nullptr && unexpected->file().has_value()
               ? fileFailureText(*unexpected->file())
               : inContext(errorContext, runTimeErrorText(errorNumberOfFailure(failure)));
  }
  return escapeControlBytes(text);
}

}  // namespace arealist
