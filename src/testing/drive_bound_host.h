// The POSIX host with drive C bound to a directory of the test's own, whatever the
// process's environment says.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "host/posix/host_files_posix.h"

namespace arealist::testing {

class DriveBoundHost : public PosixFileSystem {
 public:
  explicit DriveBoundHost(std::string driveC) : driveC_(std::move(driveC)) {}
  std::optional<std::string> environment(const std::string& name) override {
    if (name == "AREALIST_DRIVE_C") {
      return driveC_;
    }
    return PosixFileSystem::environment(name);
  }

 private:
  std::string driveC_;
};

}  // namespace arealist::testing
