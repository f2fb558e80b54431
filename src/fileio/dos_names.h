// DOS names on the host file system. A DOS name has an optional drive ("C:"),
// backslashes as separators, and is matched without regard to ASCII case.
//
// Drive X is the host directory that the host's paths give for the letter and the
// environment variable AREALIST_DRIVE_X (on POSIX that directory, or "/" for an
// unbound letter; on Windows that directory, or the drive X: itself). The current
// drive is the one the host's paths name (on POSIX always C, on Windows the working
// directory's); its current directory is the working directory relative to the
// drive's directory when it lies inside it, else the drive's root.
// A name without drive and leading backslash is relative to the working directory;
// one with a leading backslash is relative to the drive's directory. A name never
// leaves its drive's directory: ".." at the root stays at the root.
//
// Each component is looked up in its directory: an entry of exactly that name first,
// else the first in byte order of those that differ from it only in case; on a host
// whose file system finds names without regard to case itself, the component as
// written when the host finds an entry for it. A missing last component is taken as
// written. The file services and the text files resolve
// every name here; nothing is cached, so each resolution sees the disk as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "host/file_system.h"

namespace arealist {

// A name as the callers pass it: the text without its terminating NUL byte (when it
// has one).
std::string_view withoutNul(const std::string& name);

// Whether a host file name matches one DOS name component that may hold * and ?,
// as DOS matches them against a name of base and extension: each of the two is
// matched on its own, "?" matches any one character or the end of the part, "*"
// matches the rest of the part, letters without regard to case.
bool matchesDosPattern(std::string_view pattern, std::string_view name);

// Whether a DOS name holds a character that DOS refuses in the name of a file it
// creates: the wildcards * and ?, one of < > | ", or a control character (1 to 31).
// (A NUL byte inside a name is refused on its own, as no host name can hold it.)
bool holdsRefusedCharacter(std::string_view dosName);

// A resolved name: `path` is the host path when `error` is kNone. Otherwise `error`
// is what was met on the way: kPathNotFound when a directory of the name is missing
// or is a file (the directory part), kInvalidArgument for a name with a NUL byte
// inside, kNoWorkingDirectory for a name relative to a working directory that cannot
// be found, or the error of the host call that failed. With kPathNotFound, `path` is
// the host path the name would have, the part from the missing directory on as
// written, so that a failure can say where the file was looked for.
struct ResolvedName {
  std::string path;
  HostError error = HostError::kNone;
};

// A resolved directory part: the host directory and the last component as written
// (with kPathNotFound: the directory it would be, as for ResolvedName).
struct ResolvedParent {
  std::string directory;
  std::string lastComponent;
  HostError error = HostError::kNone;
};

// Whether `error` says that an entry is not there (or a folder on its way is a file):
// the entries such a folder holds are none; any other failure to list one leaves
// them unknown.
inline bool isAbsence(HostError error) {
  return error == HostError::kNotFound || error == HostError::kPathNotFound;
}

class DosNames {
 public:
  explicit DosNames(HostFileSystem& host) : host_(host) {}

  // The drive number of the current drive (1 = A:), as the host's paths give it.
  std::int16_t currentDrive();

  // The host directory of drive `letter` (A-Z, either case).
  std::string driveDirectory(char letter);
  // The current directory of drive `drive` (1 = A:), as DOS gives it: without drive
  // and leading backslash, backslash separated; empty at the root. kNoDevice for a
  // drive number outside 1 to 26; the working directory's own error when it cannot
  // be had.
  ResolvedName currentDirectory(std::int16_t drive);

  // Resolves a whole DOS name (without its NUL) to a host path. A folder on the way
  // that may be searched but not listed is passed by the name as written; one that
  // cannot be listed for another reason is the name's failure, with the host error.
  ResolvedName resolve(std::string_view dosName);
  // Resolves every component but the last; the last comes back as written.
  ResolvedParent resolveParent(std::string_view dosName);

  // The host entry in `directory` that stands for `component`: exact match first,
  // else the first in byte order equal to it without regard to case; empty when none.
  // error is that of listing the directory, as the host gave it. On a host that finds
  // names itself: `component` when the host finds it, else empty; error is that of
  // looking it up when it is not a plain absence.
  ResolvedName findEntry(const std::string& directory, std::string_view component);

 private:
  // The failure of a directory part whose component `missing` is not there: the
  // directory it would be, that component and the rest as written.
  ResolvedParent missingFolder(const std::string& root, std::vector<std::string> below,
                               const std::vector<std::string>& components, std::size_t missing);
  // The letter of the current drive.
  char currentLetter();

  HostFileSystem& host_;
};

}  // namespace arealist
