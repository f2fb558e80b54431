// One set of cases for every host file system (file_system_contract.cpp): open modes
// and sharing, look-up by case, listing, the replacement and its refusals, and the
// failures in the host's vocabulary, so that the in-memory file system the rooms'
// tests run on answers as the real ones do. Each host's test gives the suite a disk
// of its own, a folder on the host, and instantiates it:
//
//   INSTANTIATE_TEST_SUITE_P(Posix, FileSystemContract,
//                            ::testing::Values(ContractDiskMaker{"Posix", makePosixDisk}));
//
// Where the hosts may answer differently by design (share modes, the case of names,
// the permissions of a user who may write every file), the disk says how its host
// answers.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/file_system.h"

namespace arealist {

// A HostError by its name, in a failed expectation.
std::ostream& operator<<(std::ostream& out, HostError error);

namespace testing {

class ContractDisk {
 public:
  virtual ~ContractDisk() = default;

  virtual HostFileSystem& host() = 0;
  // The host path of `name`: '/'-separated parts below the disk's folder, or the
  // folder itself for "".
  virtual std::string path(const std::string& name) const = 0;

  virtual void addFile(const std::string& name, const std::string& contents) = 0;
  virtual void addDirectory(const std::string& name) = 0;
  // Makes the file one that may not be written: the DOS read-only attribute.
  virtual void makeReadOnly(const std::string& name) = 0;
  // The file's bytes; nullopt when there is no such file.
  virtual std::optional<std::string> contents(const std::string& name) const = 0;
  // The names in folder `name` ("" the disk's folder), sorted.
  virtual std::vector<std::string> namesIn(const std::string& name) const = 0;

  // The host has share modes: a second open is refused as busy when either open's
  // sharing forbids the other's access.
  virtual bool honoursSharing() const { return false; }
  // An open for writing of a file that may not be written is refused (not for a user
  // whom the system lets write every file).
  virtual bool refusesWritingReadOnlyFiles() const { return true; }
  // What a look-up, an open or a listing through a folder that is not there answers:
  // POSIX cannot tell that from a missing last name (ENOENT) and says kNotFound, as the
  // fake of its paths does; Windows says kPathNotFound. (A replacement, which walks to
  // its folder first, says kPathNotFound on every host.)
  virtual HostError missingFolderOnTheWay() const { return HostError::kNotFound; }
};

// How a host's test makes its disk, and the name the cases are shown with.
struct ContractDiskMaker {
  std::string name;
  std::function<std::unique_ptr<ContractDisk>()> make;
};

inline void PrintTo(const ContractDiskMaker& maker, std::ostream* out) {
  *out << maker.name;
}

class FileSystemContract : public ::testing::TestWithParam<ContractDiskMaker> {
 protected:
  void SetUp() override { disk = GetParam().make(); }

  HostFileSystem& host() { return disk->host(); }
  std::string path(const std::string& name) const { return disk->path(name); }
  // The whole file, read through the host.
  std::string readAll(FileHandle handle);

  std::unique_ptr<ContractDisk> disk;
};

// The name of a case of FileSystemContract: its disk's.
inline std::string contractDiskName(const ::testing::TestParamInfo<ContractDiskMaker>& info) {
  return info.param.name;
}

}  // namespace testing
}  // namespace arealist
