// How DOS names become the paths of one host. The file layer resolves a DOS name
// component by component (fileio/dos_names.h) and asks the host where the root of a
// drive is, how a name is added to a directory's path, where the working directory
// lies below a drive's root, which drive is current, and whether the host's file
// system finds a name without regard to case by itself. A host whose file system is
// one tree of '/'-separated names answers with SlashPaths (slash_paths.h); a host with
// drives of its own answers with its drives (drive_paths.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace arealist {

// Gives the process's working directory, as the file system's workingDirectory()
// does; nullopt when it cannot be had.
using WorkingDirectoryQuery = std::function<std::optional<std::string>()>;

class HostPaths {
 public:
  virtual ~HostPaths() = default;

  // The host directory that stands for the root of drive `letter` (A to Z).
  // `bound` is the directory the operator bound the letter to (the environment
  // variable AREALIST_DRIVE_<letter>); nullopt or empty when it is not bound.
  virtual std::string driveRoot(char letter, const std::optional<std::string>& bound) const = 0;
  // The path of the entry `name` in the directory `directory`.
  virtual std::string entryPath(const std::string& directory, std::string_view name) const = 0;
  // The names of the directories that lead from `root` down to `path`, outermost
  // first (both as driveRoot and the working directory give them): empty when `path`
  // is `root`, nullopt when `path` does not lie inside `root`.
  virtual std::optional<std::vector<std::string>> namesBelow(const std::string& root,
                                                             const std::string& path) const = 0;
  // The current drive (A to Z). A host whose current drive follows the working
  // directory asks `workingDirectory`; one whose current drive is fixed never calls it.
  virtual char currentDrive(const WorkingDirectoryQuery& workingDirectory) const = 0;
  // True when the host's file system itself finds an entry whose name differs from the
  // one asked for only in case, so a name is passed to it as written; false when the
  // file layer must find the entry by listing the directory.
  virtual bool findsNamesWithoutCase() const = 0;
  // True when the host's own paths are DOS names (a drive letter, backslashes), as
  // on Windows: its PATH is then a DOS list as it stands, and a DOS name may be its
  // own host path.
  virtual bool pathsAreDosNames() const = 0;
};

}  // namespace arealist
