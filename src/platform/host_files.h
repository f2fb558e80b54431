// The host file system: every host call that the file services and the text files
// make, behind one interface, so tests can use a fake or fail a chosen call.
#pragma once

namespace arealist {

class HostFileSystem {
 public:
  virtual ~HostFileSystem() = default;
};

}  // namespace arealist
