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
  std::string dir;
  PosixFileSystem fs;
};

TEST_F(PosixFileSystemTest, ListsStatsAndReadsRealFiles) {
  put("A.TXT", "hello");
  std::filesystem::create_directory(dir + "/sub");
  std::filesystem::create_symlink("A.TXT", dir + "/link");
  auto listed = fs.listDirectory(dir);
  ASSERT_TRUE(listed.ok());
  std::sort(listed.value.begin(), listed.value.end());
  EXPECT_EQ(listed.value, (std::vector<std::string>{"A.TXT", "link", "sub"}));
  EXPECT_EQ(fs.status(dir + "/sub").value.type, HostEntryType::kDirectory);
  EXPECT_EQ(fs.status(dir + "/link").value.size, 5);
  EXPECT_EQ(fs.linkStatus(dir + "/link").value.type, HostEntryType::kSymlink);
  EXPECT_EQ(fs.readLink(dir + "/link").value, "A.TXT");
  EXPECT_EQ(fs.status(dir + "/none").error, ENOENT);

  auto handle = fs.open(dir + "/A.TXT", OpenIntent::kRead);
  ASSERT_TRUE(handle.ok());
  EXPECT_NE(fcntl(handle.value, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(fs.seek(handle.value, 1, SeekFrom::kStart).value, 1);
  char buffer[8];
  auto got = fs.read(handle.value, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got.value)), "ello");
  EXPECT_TRUE(fs.close(handle.value).ok());
  EXPECT_EQ(fs.close(handle.value).error, EBADF);
}

TEST_F(PosixFileSystemTest, CreatesNewFilesOnlyAndRenamesOverTheOld) {
  put("OLD", "old");
  auto created = fs.open(dir + "/NEW", OpenIntent::kCreateNew, 0600);
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(fs.open(dir + "/NEW", OpenIntent::kCreateNew).error, EEXIST);
  EXPECT_EQ(fs.write(created.value, "new", 3).value, 3);
  EXPECT_TRUE(fs.sync(created.value).ok());
  EXPECT_TRUE(fs.changeMode(created.value, 0640).ok());
  EXPECT_EQ(fs.handleStatus(created.value).value.mode, 0640u);
  EXPECT_TRUE(fs.close(created.value).ok());
  EXPECT_TRUE(fs.rename(dir + "/NEW", dir + "/OLD").ok());
  std::ifstream in(dir + "/OLD");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "new");
  EXPECT_TRUE(fs.unlink(dir + "/OLD").ok());
  EXPECT_EQ(fs.unlink(dir + "/OLD").error, ENOENT);
}

TEST_F(PosixFileSystemTest, PendingTempFilesAreRemovedOnRequest) {
  put("T1", "x");
  put("T2", "y");
  fs.notePendingTemp(dir + "/T1");
  fs.notePendingTemp(dir + "/T2");
  fs.forgetPendingTemp(dir + "/T2");
  removePendingTempFiles();
  EXPECT_FALSE(std::filesystem::exists(dir + "/T1"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/T2"));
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
    EXPECT_EQ(settled.listDirectory(dir).error, EACCES);
    ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
  }
  std::filesystem::remove_all(dir);
  EXPECT_EQ(settled.listDirectory(dir).error, ENOENT);
  std::filesystem::create_directory(dir);
}

}  // namespace
}  // namespace arealist
