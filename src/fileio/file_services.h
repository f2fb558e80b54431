// The file services: the low-level operations by which the run finds its input
// files, opens, sizes, reads and closes them, and tests whether header files exist.
// Names are DOS names (drive, backslashes, any case), resolved on the host as the
// DOS-name rules of the project say. A name handed to a service carries its own
// trailing NUL byte.
//
// Every result comes back in the arguments; a failure is a number in `eCode`
// (0 success, 256 + the DOS error code for the guarded operations, 258 for a failed
// path search, the bare DOS code for fileClose), never a prompt. Two failures are an
// UnexpectedFailure instead. A transfer longer than its buffer is a misuse by the
// caller (ErrorNumber 5), since nothing may be written past a buffer. A match count
// whose directory is there but cannot be listed, or cannot be found because the
// working directory it is relative to has gone, carries the ErrorNumber of the host
// error (76 for the working directory), since no count can be given for it.
//
// Handles are DOS-style, 16-bit, from 5 up; each stands for one host handle, never
// inherited by programs the process starts. The open mode's access part chooses what
// the host opens the file for, its sharing part goes to the host as it is (a host
// without share modes ignores it). A result field that a service cannot fill whole is
// never written past: pathSearch passes over an entry of the search list that does not
// fit the field, and directoryService leaves a directory that does not fit unwritten
// (ECode 259).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failures.h"

namespace arealist {

class HostFileSystem;

inline constexpr std::int16_t kOpenExisting = 2;
inline constexpr std::int16_t kCloseHandle = 0;
inline constexpr std::int16_t kReadFunction = 0;

// The DOS search list of the input files, searched after the current directory:
// AREALIST_PATH when it is set (a DOS list such as C:\WC30;C:\UTIL); otherwise PATH
// where it reads as a DOS list: on a host whose paths are DOS names (Windows), or
// when it holds ";" or "\". A POSIX colon list is the shell's, not the board's, and is
// not searched.
struct DosSearchList {
  // The variable the list comes from: "AREALIST_PATH" or "PATH"; empty when no list
  // is searched.
  std::string variable;
  // The list as the variable holds it.
  std::string entries;
  // PATH as it is set, when it is not searched because it is no DOS list.
  std::optional<std::string> shellPath;
};
DosSearchList dosSearchList(HostFileSystem& host);

// The entries of a DOS search list that a search tries, from the left: those before
// its first empty entry, which ends the search.
std::vector<std::string> searchedEntries(std::string_view list);

class FileServices {
 public:
  explicit FileServices(HostFileSystem& host);
  ~FileServices();
  FileServices(const FileServices&) = delete;
  FileServices& operator=(const FileServices&) = delete;

  // DOS major version x 100 + minor: 500 on this host.
  void dosVersion(std::int16_t& version);
  // The number of directory entries (files of every kind and directories) that the
  // pattern, which may hold * and ?, matches; 0 when the name does not resolve or its
  // directory is not there. A directory that cannot be listed for another reason (no
  // file handle left, I/O error, no read permission), or found at all (a relative name
  // when the working directory has gone), is an UnexpectedFailure with the ErrorNumber
  // of the host error.
  void fileMatchCount(const std::string& pattern, std::int16_t& count);
  // Function 1: the current directory of `drive` (0 = default) into `path` from its
  // first byte, without drive and leading backslash, NUL-terminated; `drive` gets
  // the current default drive (1 = A:).
  void directoryService(std::int16_t function, std::int16_t& drive, std::string& path,
                        std::int16_t& eCode);
  // Looks for `name` in the current directory, then along the DOS search list
  // (dosSearchList); `result` gets a NUL (current directory) or the list's entry as
  // written followed by a NUL.
  void pathSearch(const std::string& name, std::int16_t attribute, std::string& result,
                  std::int16_t& eCode);
  // Function 2 with a name opens an existing file in `accessMode`; an empty name
  // closes `handle`.
  void fileOpen(std::int16_t function, const std::string& name, std::int16_t accessMode,
                std::int16_t attribute, std::int16_t& handle, std::int16_t& eCode);
  // The file's size; the file position is 0 afterwards.
  void fileSizeRewind(std::int16_t handle, std::int32_t& size, std::int16_t& eCode);
  // Function 0 reads `count` bytes into the start of `buffer` (moving to `offset`
  // first unless it is 0); `count` comes back as the number read. Function 0 is the
  // only one: any other is refused as DOS refuses an invalid function (257).
  void fileReadWrite(std::int16_t handle, std::int16_t function, std::int32_t offset,
                     std::string& buffer, std::int16_t& count, std::int16_t& eCode);
  // Closes the handle; eCode is the bare DOS error code.
  void fileClose(std::int16_t handle, std::int16_t& eCode);

  // Closes every handle still open (the ending's safety net); reports nothing.
  void closeAll();

  // What the last failing call of fileOpen, fileSizeRewind, fileReadWrite or
  // fileClose concerned: the operation, the file by the DOS name it was opened by and
  // its host path, and the system's reason. Empty when the last of those calls
  // succeeded, or failed without a host error (a handle that is not open, a function
  // or access mode DOS refuses). A reader hands it on with the ECode it ends the run
  // with.
  const std::optional<FileFailure>& lastFailure() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace arealist
