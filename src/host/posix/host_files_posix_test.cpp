#include "host/posix/host_files_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/board_fixture.h"
#include "testing/fault_injecting_file_system.h"

namespace arealist {
namespace {

class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/arealist-host-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void put(const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
  }
  std::string slurp(const std::string& name) {
    return testing::fixture::readFixtureFile(dir + "/" + name).value_or("");
  }
  std::vector<std::string> entries() { return testing::fixture::entryNames(dir); }
  std::string dir;
  PosixFileSystem fs;
};

TEST_F(PosixFileSystemTest, ListsLooksUpAndReadsRealFiles) {
  put("A.TXT", "hello");
  std::filesystem::create_directory(dir + "/sub");
  std::filesystem::create_symlink("A.TXT", dir + "/link");
  auto listed = fs.listDirectory(dir);
  ASSERT_TRUE(listed.ok());
  std::sort(listed.value.begin(), listed.value.end());
  EXPECT_EQ(listed.value, (std::vector<std::string>{"A.TXT", "link", "sub"}));
  EXPECT_EQ(fs.lookUp(dir + "/sub").value.kind, EntryKind::kDirectory);
  EXPECT_EQ(fs.lookUp(dir + "/link").value.size, 5);
  EXPECT_EQ(fs.lookUp(dir + "/none").error, HostError::kNotFound);
  EXPECT_EQ(fs.lookUp(dir + "/A.TXT/x").error, HostError::kPathNotFound);

  auto handle = fs.open(dir + "/A.TXT", FileAccess::kRead, FileSharing::kDenyWrite);
  ASSERT_TRUE(handle.ok());
  int fd = static_cast<int>(handle.value);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_TRUE(fs.seek(handle.value, 1).ok());
  EXPECT_EQ(fs.size(handle.value).value, 5);
  char buffer[8];
  auto got = fs.read(handle.value, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, got.value), "ello");
  EXPECT_EQ(fs.write(handle.value, "x", 1).error, HostError::kBadHandle);
  EXPECT_TRUE(fs.close(handle.value).ok());
  EXPECT_EQ(fs.close(handle.value).error, HostError::kBadHandle);
}

int openDescriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// A directory opens on POSIX, but is no file to the program: it is refused, and its
// descriptor closed at once.
TEST_F(PosixFileSystemTest, ADirectoryIsNoFileToOpen) {
  std::filesystem::create_directory(dir + "/sub");
  int before = openDescriptors();
  EXPECT_EQ(fs.open(dir + "/sub", FileAccess::kRead, FileSharing::kDenyNone).error,
            HostError::kIsADirectory);
  EXPECT_EQ(fs.open(dir, FileAccess::kReadWrite, FileSharing::kDenyNone).error,
            HostError::kIsADirectory);
  EXPECT_EQ(openDescriptors(), before);
}

// The new file stands beside the target while it is written; the commit renames it
// over the target with the target's permission bits, and nothing else is left.
TEST_F(PosixFileSystemTest, AReplacementIsWrittenBesideItsTargetAndRenamedOverIt) {
  put("LIST", "old");
  ASSERT_EQ(chmod((dir + "/LIST").c_str(), 0640), 0);
  auto replacing = fs.beginReplacement(dir + "/LIST");
  ASSERT_TRUE(replacing.ok());
  EXPECT_EQ(entries(), (std::vector<std::string>{"LIST", "LIST.arealist-1"}));
  EXPECT_EQ(fs.write(replacing.value, "new", 3).value, 3u);
  EXPECT_EQ(fs.close(replacing.value).error, HostError::kBadHandle);
  EXPECT_EQ(slurp("LIST"), "old");
  EXPECT_TRUE(fs.commitReplacement(replacing.value).ok());
  EXPECT_EQ(slurp("LIST"), "new");
  EXPECT_EQ(std::filesystem::status(dir + "/LIST").permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(entries(), std::vector<std::string>{"LIST"});
  EXPECT_EQ(fs.commitReplacement(replacing.value).error, HostError::kBadHandle);

  auto abandoned = fs.beginReplacement(dir + "/LIST");
  fs.write(abandoned.value, "lost", 4);
  fs.abandonReplacement(abandoned.value);
  EXPECT_EQ(slurp("LIST"), "new");
  EXPECT_EQ(entries(), std::vector<std::string>{"LIST"});
}

TEST_F(PosixFileSystemTest, WhatCannotBeReplacedIsRefusedBeforeAnythingIsWritten) {
  std::filesystem::create_directory(dir + "/LIST.BBS");
  EXPECT_EQ(fs.beginReplacement(dir + "/LIST.BBS").error, HostError::kIsADirectory);
  EXPECT_EQ(fs.beginReplacement(dir + "/GONE/LIST.BBS").error, HostError::kPathNotFound);
  ASSERT_EQ(mkfifo((dir + "/PIPE.BBS").c_str(), 0644), 0);
  EXPECT_EQ(fs.beginReplacement(dir + "/PIPE.BBS").error, HostError::kAccessDenied);
  // Every new-file name taken: the host cannot say more than that it failed.
  for (int n = 1; n <= 100; ++n) {
    put("TAKEN.BBS.arealist-" + std::to_string(n), "");
  }
  EXPECT_EQ(fs.beginReplacement(dir + "/TAKEN.BBS").error, HostError::kIoError);
  EXPECT_EQ(entries().size(), 102u);
}

// Faults injected in front of the real host: a write or a commit that fails leaves
// the old file whole and no new file beside it.
TEST_F(PosixFileSystemTest, AReplacementThatFailsLeavesTheOldFileAndNothingElse) {
  const testing::FileCall failing[] = {testing::FileCall::kWrite,
                                       testing::FileCall::kCommitReplacement};
  put("LIST", "old");
  for (testing::FileCall call : failing) {
    testing::FaultInjectingFileSystem faults(fs);
    faults.failOperation(call, HostError::kDiskFull);
    auto replacing = faults.beginReplacement(dir + "/LIST");
    ASSERT_TRUE(replacing.ok());
    HostError error = faults.write(replacing.value, "new", 3).error;
    if (error == HostError::kNone) {
      error = faults.commitReplacement(replacing.value).error;
    } else {
      faults.abandonReplacement(replacing.value);
    }
    EXPECT_EQ(error, HostError::kDiskFull) << testing::fileCallName(call);
    EXPECT_EQ(slurp("LIST"), "old") << testing::fileCallName(call);
    EXPECT_EQ(entries(), std::vector<std::string>{"LIST"}) << testing::fileCallName(call);
  }
}

TEST_F(PosixFileSystemTest, PendingNewFilesAreRemovedOnRequest) {
  put("T1", "x");
  put("T2", "y");
  auto first = fs.beginReplacement(dir + "/T1");
  auto second = fs.beginReplacement(dir + "/T2");
  ASSERT_TRUE(fs.commitReplacement(second.value).ok());
  EXPECT_EQ(entries(), (std::vector<std::string>{"T1", "T1.arealist-1", "T2"}));
  removePendingTempFiles();
  EXPECT_EQ(entries(), (std::vector<std::string>{"T1", "T2"}));
  fs.abandonReplacement(first.value);
}

TEST_F(PosixFileSystemTest, ReadsTheEnvironmentAndTheWorkingDirectory) {
  setenv("AREALIST_HOST_TEST", "value", 1);
  EXPECT_EQ(fs.environment("AREALIST_HOST_TEST"), "value");
  unsetenv("AREALIST_HOST_TEST");
  EXPECT_EQ(fs.environment("AREALIST_HOST_TEST"), std::nullopt);
  EXPECT_EQ(fs.workingDirectory().value, std::filesystem::current_path().string());
}

std::vector<std::string> sortedListing(PosixFileSystem& fs, const std::string& dir) {
  auto listed = fs.listDirectory(dir);
  EXPECT_TRUE(listed.ok());
  std::sort(listed.value.begin(), listed.value.end());
  return listed.value;
}

// A directory just made has recent times: every listing reads it afresh, so changes
// made within one tick of the file system's clock are seen too.
TEST_F(PosixFileSystemTest, ARecentDirectoryIsListedAfreshEachTime) {
  EXPECT_EQ(sortedListing(fs, dir), std::vector<std::string>{});
  put("A", "");
  EXPECT_EQ(sortedListing(fs, dir), std::vector<std::string>{"A"});
  put("B", "");
  std::filesystem::remove(dir + "/A");
  EXPECT_EQ(sortedListing(fs, dir), std::vector<std::string>{"B"});
}

// With every directory counted as settled, a kept listing is given only while the
// directory's times are those it had: entries made and removed (with times that
// surely differ) are seen, and so is a directory that loses its read permission.
TEST_F(PosixFileSystemTest, AKeptListingGoesWhenTheDirectoryChanges) {
  PosixFileSystem settled(-1000000);
  int tick = 0;
  auto stampDirectory = [&] {
    struct timespec times[2] = {{1000000 + ++tick, 0}, {1000000 + tick, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
  };
  put("A", "");
  stampDirectory();
  EXPECT_EQ(sortedListing(settled, dir), std::vector<std::string>{"A"});
  EXPECT_EQ(sortedListing(settled, dir), std::vector<std::string>{"A"});
  put("B", "");
  stampDirectory();
  EXPECT_EQ(sortedListing(settled, dir), (std::vector<std::string>{"A", "B"}));
  std::filesystem::remove(dir + "/A");
  stampDirectory();
  EXPECT_EQ(sortedListing(settled, dir), std::vector<std::string>{"B"});
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(dir.c_str(), 0300), 0);
    EXPECT_EQ(settled.listDirectory(dir).error, HostError::kAccessDenied);
    ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
  }
  std::filesystem::remove_all(dir);
  EXPECT_EQ(settled.listDirectory(dir).error, HostError::kNotFound);
  std::filesystem::create_directory(dir);
}

}  // namespace
}  // namespace arealist
