/*
 * One HostError is translated three ways, each independent of the others: two switches give the
 * numbers and a table searched by value gives the words. Several errors may share a number, so
 * neither number can be turned back into the error or into the other number. Each of the three has
 * a general input/output failure as its answer for a value it does not list.
 */
#include "host/host_errors.h"

#include "base/failures.h"

namespace arealist {

// The switch names every HostError and has no default, so a compiler that checks switches over
// enums can point out a value added later and not placed here.
std::int16_t dosErrorCode(HostError error) {
  switch (error) {
    case HostError::kNone:
      return 0;
    case HostError::kNotFound:
      return 2;
    case HostError::kPathNotFound:
    case HostError::kNoWorkingDirectory:
    case HostError::kNameTooLong:
      return 3;
    case HostError::kTooManyOpenFiles:
      return 4;
    case HostError::kAccessDenied:
    case HostError::kIsADirectory:
      return 5;
    case HostError::kBadHandle:
      return 6;
    case HostError::kOutOfMemory:
      return 8;
    case HostError::kInvalidArgument:
      return 12;
    case HostError::kNoDevice:
      return 15;
    case HostError::kBusy:
    case HostError::kRunningProgram:
      return 32;
    case HostError::kNoMedium:
    case HostError::kDiskFull:
    case HostError::kFileTooLarge:
    case HostError::kCrossDevice:
    case HostError::kBeyondDosSize:
    case HostError::kIoError:
      return 31;
  }
  // Reached only by a value that is none of the enumerators, such as one made by a cast.
  return 31;
}

// The grouping differs from dosErrorCode and must be kept separately. A name too long shares 3
// with a missing folder there, but goes with an invalid argument here; a directory shares 5 with
// denied access there, but goes with a busy file here.
std::int16_t errorNumberOf(HostError error) {
  switch (error) {
    case HostError::kNone:
      return 0;
    case HostError::kNotFound:
      return kErrorFileNotFound;
    case HostError::kPathNotFound:
    case HostError::kNoWorkingDirectory:
      return kErrorPathNotFound;
    case HostError::kNameTooLong:
    case HostError::kInvalidArgument:
      return kErrorBadFileName;
    case HostError::kTooManyOpenFiles:
      return kErrorTooManyFiles;
    case HostError::kAccessDenied:
      return kErrorPermissionDenied;
    case HostError::kNoDevice:
    case HostError::kNoMedium:
      return kErrorDriveNotReady;
    case HostError::kIsADirectory:
    case HostError::kBusy:
      return kErrorPathFileAccess;
    case HostError::kBadHandle:
      return kErrorMisuse;
    case HostError::kOutOfMemory:
      return kErrorOutOfMemory;
    case HostError::kDiskFull:
    case HostError::kFileTooLarge:
      return kErrorDiskFull;
    // A running program parts from kBusy here, though both give 32 as a DOS code.
    case HostError::kRunningProgram:
    case HostError::kCrossDevice:
    case HostError::kBeyondDosSize:
    case HostError::kIoError:
      return kErrorDeviceIo;
  }
  return kErrorDeviceIo;
}

namespace {

// The words are string literals, so a pointer handed out by reasonOf stays valid for the whole run
// and is not to be freed.
struct Reason {
  HostError error;
  const char* words;
};

// Entries are found by their error, not by position, so their order is free. An error left out
// draws no compiler warning as in the switches; it is reported with the fallback words of
// reasonOf.
constexpr Reason kReasons[] = {
    {HostError::kNone, ""},
    {HostError::kNotFound, "no such file"},
    {HostError::kPathNotFound, "no such folder"},
    {HostError::kNameTooLong, "name too long"},
    {HostError::kInvalidArgument, "not a name the system takes"},
    {HostError::kTooManyOpenFiles, "too many open files"},
    {HostError::kAccessDenied, "permission denied"},
    {HostError::kIsADirectory, "is a folder"},
    {HostError::kBadHandle, "the file is not open"},
    {HostError::kOutOfMemory, "out of memory"},
    {HostError::kNoDevice, "no such drive or device"},
    {HostError::kNoMedium, "no medium in the drive"},
    {HostError::kBusy, "in use"},
    {HostError::kRunningProgram, "a program that is running"},
    {HostError::kDiskFull, "no space left on the disk"},
    {HostError::kFileTooLarge, "file too large for the system's file-size limit"},
    {HostError::kCrossDevice,
     "the new file and the file it replaces are on different file systems"},
    {HostError::kBeyondDosSize, "2 GiB or larger, more than a DOS file can hold"},
    {HostError::kNoWorkingDirectory,
     "the working directory cannot be found: it was removed or is out of reach"},
    {HostError::kIoError, "input/output error"},
};

}  // namespace

// The result is never null: kNone finds its own entry, whose words are an empty string.
const char* reasonOf(HostError error) {
  for (const Reason& reason : kReasons) {
    if (reason.error == error) {
      return reason.words;
    }
  }
  return "input/output error";
}

}  // namespace arealist
