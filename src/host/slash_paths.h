// The paths of a file system that is one tree of '/'-separated names with its root at
// "/", as POSIX hosts have it (and the fake file system of the tests). A drive letter
// stands for the directory it is bound to, with any trailing '/' taken off; an unbound
// letter stands for the root "/". The current drive is always C, and names are found
// by the file layer, since the file system tells case apart.
#pragma once

#include "host/host_paths.h"

namespace arealist {

class SlashPaths : public HostPaths {
 public:
  std::string driveRoot(char letter, const std::optional<std::string>& bound) const override;
  std::string entryPath(const std::string& directory, std::string_view name) const override;
  std::optional<std::vector<std::string>> namesBelow(const std::string& root,
                                                     const std::string& path) const override;
  char currentDrive(const WorkingDirectoryQuery&) const override { return 'C'; }
  bool findsNamesWithoutCase() const override { return false; }
  bool pathsAreDosNames() const override { return false; }
};

}  // namespace arealist
