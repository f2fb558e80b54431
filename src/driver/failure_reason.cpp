#include "driver/failure_reason.h"

#include <new>
#include <optional>

#include "base/cp437.h"
#include "base/text.h"
#include "fileio/dos_names.h"
#include "fileio/file_services.h"
#include "host/file_system.h"
#include "host/host_paths.h"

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

// A DOS directory of the search list with the host directory it stands for.
std::string searchedDirectory(const std::string& entry, HostFileSystem& host) {
  return namedWithHostPath(entry, DosNames(host).resolve(entry).path);
}

// Where the search list sent the search: its directories, or why none was searched.
std::string searchListText(HostFileSystem& host) {
  const DosSearchList list = dosSearchList(host);
  if (list.variable.empty()) {
    if (list.shellPath.has_value() && list.shellPath->empty()) {
      return ", and PATH is empty";
    }
    if (list.shellPath.has_value()) {
      return "; PATH (" + *list.shellPath + ") is not a DOS list and is not searched";
    }
    return ", and no DOS search list is set";
  }
  const std::vector<std::string> entries = searchedEntries(list.entries);
  if (entries.empty()) {
    return ", and " + list.variable +
           (list.entries.empty() ? " is empty" : " begins with an empty entry, which ends it");
  }
  std::string text = " nor in the directories of " + list.variable + ":";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    text += i == 0 ? " " : ", ";
    text += searchedDirectory(entries[i], host);
  }
  // Directories after the empty entry that ends the search were not looked in.
  std::size_t emptyEntry = 0;
  for (const std::string& entry : entries) {
    emptyEntry += entry.size() + 1;
  }
  if (emptyEntry < list.entries.size() &&
      list.entries.find_first_not_of(';', emptyEntry) != std::string::npos) {
    text += " (an empty entry ends the list there)";
  }
  return text;
}

// Where a file that was not found was looked for; on a host whose own PATH is no DOS
// list, where the DOS search list is to be given.
std::string notFoundText(const std::string& name, HostFileSystem& host) {
  std::string text = name + " not found in the working directory";
  HostValue<std::string> working = host.workingDirectory();
  if (working.ok()) {
    text += " (" + working.value + ")";
  }
  text += searchListText(host);
  if (!host.paths().pathsAreDosNames() && dosSearchList(host).variable != "AREALIST_PATH") {
    text += "; AREALIST_PATH gives the DOS search list, such as C:\\WC30;C:\\UTIL";
  }
  return text;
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

std::string namedWithHostPath(const std::string& dosName, const std::string& hostPath) {
  if (hostPath.empty() || equalsIgnoringCase(dosName, hostPath)) {
    return dosName;
  }
  return dosName + " (" + hostPath + ")";
}

std::string fileFailureText(const FileFailure& file) {
  std::string text =
      "cannot " + file.operation + " " + namedWithHostPath(file.dosName, file.hostPath);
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
  return namedWithHostPath(place.file, DosNames(host).resolve(place.file).path) + ": " +
         place.cause;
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
