// The paths of a file system with drives of its own, as Windows has it: "C:\WC30\DISP"
// is a real path there. An unbound drive letter stands for that drive itself ("Q:\");
// a bound one for the directory it is bound to, with '/' taken as '\' and any trailing
// separator taken off (except the one of a drive's root). The current drive is the
// drive of the working directory (C when it lies on none, as a network path does).
// The host's own file system finds names without regard to case.
//
// Paths are compared without regard to ASCII case, as the host compares them.
#pragma once

#include "host/host_paths.h"

namespace arealist {

class DrivePaths : public HostPaths {
 public:
  std::string driveRoot(char letter, const std::optional<std::string>& bound) const override;
  std::string entryPath(const std::string& directory, std::string_view name) const override;
  std::optional<std::vector<std::string>> namesBelow(const std::string& root,
                                                     const std::string& path) const override;
  char currentDrive(const WorkingDirectoryQuery& workingDirectory) const override;
  bool findsNamesWithoutCase() const override { return true; }
  bool pathsAreDosNames() const override { return true; }
};

}  // namespace arealist
