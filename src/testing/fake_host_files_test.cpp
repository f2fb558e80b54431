#include "testing/fake_host_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace arealist {
namespace {

std::string readAll(HostFileSystem& host, int handle) {
  std::string text;
  char buffer[4];
  for (;;) {
    auto got = host.read(handle, buffer, sizeof buffer);
    if (!got.ok() || got.value == 0) {
      return text;
    }
    text.append(buffer, static_cast<std::size_t>(got.value));
  }
}

TEST(FakeFileSystem, ListsTheEntriesOfADirectory) {
  FakeFileSystem fs;
  fs.addFile("/bbs/MAKEWILD.DAT", "x");
  fs.addDirectory("/bbs/sub");
  fs.addFile("/bbs/sub/deep", "y");
  auto listed = fs.listDirectory("/bbs");
  ASSERT_TRUE(listed.ok());
  std::sort(listed.value.begin(), listed.value.end());
  EXPECT_EQ(listed.value, (std::vector<std::string>{"MAKEWILD.DAT", "sub"}));
  EXPECT_EQ(fs.listDirectory("/bbs/MAKEWILD.DAT").error, ENOTDIR);
  EXPECT_EQ(fs.listDirectory("/none").error, ENOENT);
}

TEST(FakeFileSystem, FollowsSymbolicLinksAndRelativePaths) {
  FakeFileSystem fs;
  fs.addFile("/data/real.txt", "abc");
  fs.addSymlink("/bbs/link.txt", "../data/real.txt");
  fs.setWorkingDirectory("/bbs");
  EXPECT_EQ(fs.status("link.txt").value.type, HostEntryType::kRegular);
  EXPECT_EQ(fs.linkStatus("link.txt").value.type, HostEntryType::kSymlink);
  EXPECT_EQ(fs.readLink("/bbs/link.txt").value, "../data/real.txt");
  auto handle = fs.open("link.txt", OpenIntent::kRead);
  ASSERT_TRUE(handle.ok());
  EXPECT_EQ(readAll(fs, handle.value), "abc");
  EXPECT_EQ(fs.status("/data/real.txt/x").error, ENOTDIR);
}

TEST(FakeFileSystem, AnOpenHandleKeepsItsFileThroughRenameAndUnlink) {
  FakeFileSystem fs;
  fs.addFile("/d/old", "old");
  auto created = fs.open("/d/new", OpenIntent::kCreateNew, 0600);
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(fs.open("/d/new", OpenIntent::kCreateNew).error, EEXIST);
  ASSERT_EQ(fs.write(created.value, "fresh", 5).value, 5);
  auto reading = fs.open("/d/old", OpenIntent::kRead);
  ASSERT_TRUE(fs.rename("/d/new", "/d/old").ok());
  EXPECT_EQ(readAll(fs, reading.value), "old");
  EXPECT_EQ(fs.contents("/d/old"), "fresh");
  EXPECT_FALSE(fs.exists("/d/new"));
  EXPECT_EQ(fs.openHandles(), 2);
  fs.close(created.value);
  fs.close(reading.value);
  EXPECT_EQ(fs.openHandles(), 0);
}

TEST(FakeFileSystem, PermissionBitsAreEnforcedUnlessRoot) {
  FakeFileSystem fs;
  fs.addFile("/d/ro", "x", 0444);
  fs.addDirectory("/locked", 0555);
  EXPECT_EQ(fs.open("/d/ro", OpenIntent::kReadWrite).error, EACCES);
  EXPECT_TRUE(fs.open("/d/ro", OpenIntent::kRead).ok());
  EXPECT_EQ(fs.open("/locked/new", OpenIntent::kCreateNew).error, EACCES);
  EXPECT_EQ(fs.open("/d", OpenIntent::kWrite).error, EISDIR);
  fs.root = true;
  EXPECT_TRUE(fs.open("/d/ro", OpenIntent::kReadWrite).ok());
}

TEST(FakeFileSystem, FailsTheNthCallOnceOrFromThenOn) {
  FakeFileSystem fs;
  fs.addFile("/f", "x");
  fs.failCall(2, EIO);
  EXPECT_TRUE(fs.status("/f").ok());
  EXPECT_EQ(fs.status("/f").error, EIO);
  EXPECT_TRUE(fs.status("/f").ok());
  fs.clearFaults();
  fs.failFromCall(5, ENOSPC);
  EXPECT_TRUE(fs.status("/f").ok());
  EXPECT_EQ(fs.status("/f").error, ENOSPC);
  EXPECT_EQ(fs.status("/f").error, ENOSPC);
  EXPECT_EQ(fs.calls(), 6);
  EXPECT_EQ(fs.callsOf(HostCall::kStatus), 6);
}

TEST(FakeFileSystem, FailsTheNthCallOfAChosenKind) {
  FakeFileSystem fs;
  auto handle = fs.open("/f", OpenIntent::kCreateNew);
  fs.failOperation(HostCall::kWrite, ENOSPC, 2);
  EXPECT_TRUE(fs.write(handle.value, "a", 1).ok());
  EXPECT_TRUE(fs.sync(handle.value).ok());
  EXPECT_EQ(fs.write(handle.value, "b", 1).error, ENOSPC);
  EXPECT_TRUE(fs.write(handle.value, "c", 1).ok());
  EXPECT_EQ(fs.contents("/f"), "ac");
  fs.failOperation(HostCall::kSync, EIO, 1, true);
  EXPECT_EQ(fs.sync(handle.value).error, EIO);
  EXPECT_EQ(fs.sync(handle.value).error, EIO);
}

TEST(FakeFileSystem, LogsEachCallWithItsPathAndFaultAndListsOpenHandles) {
  FakeFileSystem fs;
  fs.addFile("/d/f", "x");
  fs.failCall(3, EIO);
  int handle = fs.open("/d/f", OpenIntent::kRead).value;
  char byte;
  EXPECT_TRUE(fs.read(handle, &byte, 1).ok());
  EXPECT_EQ(fs.status("/d/g").error, EIO);
  EXPECT_EQ(fs.openHandlePaths(), std::vector<std::string>{"/d/f"});
  EXPECT_TRUE(fs.close(handle).ok());
  EXPECT_TRUE(fs.openHandlePaths().empty());

  const auto& log = fs.callLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].call, HostCall::kOpen);
  EXPECT_EQ(log[0].subject, "/d/f");
  EXPECT_EQ(log[1].call, HostCall::kRead);
  EXPECT_EQ(log[1].subject, "/d/f");  // a handle's call names the path it was opened by
  EXPECT_EQ(log[2].call, HostCall::kStatus);
  EXPECT_EQ(log[2].error, EIO);
  EXPECT_EQ(log[3].call, HostCall::kClose);
  EXPECT_EQ(log[3].error, 0);
}

TEST(FakeFileSystem, SeeksAndReadsPastTheEnd) {
  FakeFileSystem fs;
  fs.addFile("/f", "0123456789");
  auto handle = fs.open("/f", OpenIntent::kRead).value;
  EXPECT_EQ(fs.seek(handle, 0, SeekFrom::kEnd).value, 10);
  char buffer[8];
  EXPECT_EQ(fs.read(handle, buffer, 8).value, 0);
  EXPECT_EQ(fs.seek(handle, 7, SeekFrom::kStart).value, 7);
  EXPECT_EQ(fs.read(handle, buffer, 8).value, 3);
  EXPECT_EQ(fs.seek(handle, -1, SeekFrom::kStart).error, EINVAL);
  EXPECT_EQ(fs.close(handle).error, 0);
  EXPECT_EQ(fs.close(handle).error, EBADF);
}

}  // namespace
}  // namespace arealist
