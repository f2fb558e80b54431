#include "host/posix/host_files_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "testing/board_fixture.h"
#include "testing/fault_injecting_file_system.h"
#include "testing/file_system_contract.h"

namespace arealist {
namespace {

using testing::FileSystemContract;
using testing::hostErrorName;

// The POSIX disk for the cases every file system answers alike: a scratch folder.
class PosixDisk : public testing::ContractDisk {
 public:
  HostFileSystem& host() override { return files_; }
  std::string path(const std::string& name) const override {
    return name.empty() ? folder_.path().string() : (folder_.path() / name).string();
  }
  void addFile(const std::string& name, const std::string& contents) override {
    std::ofstream(path(name), std::ios::binary) << contents;
  }
  void addDirectory(const std::string& name) override {
    std::filesystem::create_directory(path(name));
  }
  void makeReadOnly(const std::string& name) override { ::chmod(path(name).c_str(), 0444); }
  std::optional<std::string> contents(const std::string& name) const override {
    return testing::fixture::readFixtureFile(path(name));
  }
  std::vector<std::string> namesIn(const std::string& name) const override {
    std::vector<std::string> names = testing::fixture::entryNames(path(name));
    std::sort(names.begin(), names.end());
    return names;
  }
  // Root may write every file, read-only or not.
  bool refusesWritingReadOnlyFiles() const override { return ::geteuid() != 0; }

 private:
  testing::fixture::ScratchDirectory folder_{"arealist-contract"};
  PosixFileSystem files_;
};

INSTANTIATE_TEST_SUITE_P(Posix, FileSystemContract,
                         ::testing::Values(testing::ContractDiskMaker{
                             "Posix", [] { return std::make_unique<PosixDisk>(); }}),
                         testing::contractDiskName);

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
  // A link leads to the file it names: one identity, and another one's.
  FileIdentity file = fs.lookUp(dir + "/A.TXT").value.identity;
  EXPECT_TRUE(sameFile(fs.lookUp(dir + "/link").value.identity, file));
  EXPECT_TRUE(sameFile(fs.lookUp(dir + "/sub/../A.TXT").value.identity, file));
  EXPECT_FALSE(sameFile(fs.lookUp(dir + "/sub").value.identity, file));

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

std::vector<std::string> sortedListing(PosixFileSystem& fs, const std::string& dir) {
  auto listed = fs.listDirectory(dir);
  EXPECT_TRUE(listed.ok());
  std::sort(listed.value.begin(), listed.value.end());
  return listed.value;
}

int openDescriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// The name of a new file: the prefix and 12 random characters.
const std::regex kOwnNewFile("\\.arealist-[a-z2-7]{12}");

std::uint32_t modeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Only a regular file is a file to open: a FIFO (which would wait for a writer), a
// device and a socket are refused as a file that may not be read, at once. A file
// that is opened reads as a file that waits for nothing.
TEST_F(PosixFileSystemTest, OnlyARegularFileIsOpened) {
  ASSERT_EQ(mkfifo((dir + "/FIFO").c_str(), 0644), 0);
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir + "/SOCKET";
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  int before = openDescriptors();
  for (const std::string& path : {dir + "/FIFO", std::string("/dev/zero"), socketPath}) {
    for (FileAccess access : {FileAccess::kRead, FileAccess::kReadWrite}) {
      EXPECT_EQ(fs.open(path, access, FileSharing::kDenyNone).error, HostError::kAccessDenied)
          << path;
    }
  }
  EXPECT_EQ(openDescriptors(), before);
  close(listener);

  put("A.TXT", "hello");
  auto handle = fs.open(dir + "/A.TXT", FileAccess::kRead, FileSharing::kDenyNone);
  ASSERT_TRUE(handle.ok());
  EXPECT_EQ(fcntl(static_cast<int>(handle.value), F_GETFL) & O_NONBLOCK, 0);
  fs.close(handle.value);
}

// A file another program holds a lease on (as a file server does for its clients) is
// opened once that program has given it up, not refused.
TEST_F(PosixFileSystemTest, AnOpenWaitsForALeaseToBeGivenUp) {
  put("LEASED", "shared");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    // The holder is told by SIGIO that an open waits, and gives the lease up.
    sigset_t io;
    sigemptyset(&io);
    sigaddset(&io, SIGIO);
    sigprocmask(SIG_BLOCK, &io, nullptr);
    int fd = open((dir + "/LEASED").c_str(), O_RDWR);
    char taken = fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &taken, 1);
    int signal = 0;
    sigwait(&io, &signal);
    fcntl(fd, F_SETLEASE, F_UNLCK);
    _exit(0);
  }
  char taken = 'n';
  ASSERT_EQ(read(ready[0], &taken, 1), 1);
  close(ready[0]);
  close(ready[1]);
  if (taken != 'y') {
    waitpid(holder, nullptr, 0);
    GTEST_SKIP() << "this file system takes no leases";
  }
  auto handle = fs.open(dir + "/LEASED", FileAccess::kRead, FileSharing::kDenyNone);
  waitpid(holder, nullptr, 0);
  ASSERT_TRUE(handle.ok()) << hostErrorName(handle.error);
  char buffer[8];
  EXPECT_EQ(fs.read(handle.value, buffer, sizeof buffer).value, 6u);
  fs.close(handle.value);
}

// The new file stands beside the target while it is written, under a name of its
// own with its owner's bits alone; the commit renames it over the target with the
// target's permission bits, and nothing else is left.
TEST_F(PosixFileSystemTest, AReplacementIsWrittenBesideItsTargetAndRenamedOverIt) {
  put("LIST", "old");
  ASSERT_EQ(chmod((dir + "/LIST").c_str(), 0640), 0);
  auto replacing = fs.beginReplacement(dir + "/LIST");
  ASSERT_TRUE(replacing.ok());
  std::vector<std::string> during = entries();
  ASSERT_EQ(during.size(), 2u);
  EXPECT_EQ(during[1], "LIST");
  EXPECT_TRUE(std::regex_match(during[0], kOwnNewFile)) << during[0];
  EXPECT_EQ(modeOf(dir + "/" + during[0]), 0600u);
  EXPECT_EQ(fs.write(replacing.value, "new", 3).value, 3u);
  EXPECT_EQ(fs.close(replacing.value).error, HostError::kBadHandle);
  EXPECT_EQ(slurp("LIST"), "old");
  EXPECT_TRUE(fs.commitReplacement(replacing.value).ok());
  EXPECT_EQ(slurp("LIST"), "new");
  EXPECT_EQ(modeOf(dir + "/LIST"), 0640u);
  EXPECT_EQ(entries(), std::vector<std::string>{"LIST"});
  EXPECT_EQ(fs.commitReplacement(replacing.value).error, HostError::kBadHandle);

  auto abandoned = fs.beginReplacement(dir + "/LIST");
  fs.write(abandoned.value, "lost", 4);
  fs.abandonReplacement(abandoned.value);
  EXPECT_EQ(slurp("LIST"), "new");
  EXPECT_EQ(entries(), std::vector<std::string>{"LIST"});
}

// A file that was not there gets the bits the process gives new files, once it is
// complete; while it is written only its owner may open it. No two new files have
// the same name.
TEST_F(PosixFileSystemTest, ANewFileGetsTheProcessBitsOnlyWhenCommitted) {
  const mode_t saved = umask(027);
  auto first = fs.beginReplacement(dir + "/NEW1");
  auto second = fs.beginReplacement(dir + "/NEW2");
  umask(saved);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  std::vector<std::string> during = entries();
  ASSERT_EQ(during.size(), 2u);
  EXPECT_NE(during[0], during[1]);
  for (const std::string& name : during) {
    EXPECT_TRUE(std::regex_match(name, kOwnNewFile)) << name;
    EXPECT_EQ(modeOf(dir + "/" + name), 0600u) << name;
  }
  const mode_t again = umask(027);
  EXPECT_TRUE(fs.commitReplacement(first.value).ok());
  umask(again);
  EXPECT_EQ(modeOf(dir + "/NEW1"), 0640u);
  fs.abandonReplacement(second.value);
  EXPECT_EQ(entries(), std::vector<std::string>{"NEW1"});
}

// The new file's name is short whatever the target's: a target of the longest name
// the host takes is replaced.
TEST_F(PosixFileSystemTest, ATargetOfTheLongestNameIsReplaced) {
  const std::string name(255, 'L');
  put(name, "old");
  auto replacing = fs.beginReplacement(dir + "/" + name);
  ASSERT_TRUE(replacing.ok()) << hostErrorName(replacing.error);
  fs.write(replacing.value, "new", 3);
  EXPECT_TRUE(fs.commitReplacement(replacing.value).ok());
  EXPECT_EQ(slurp(name), "new");
  EXPECT_EQ(entries(), std::vector<std::string>{name});
}

// The folders replacements were put in place in are flushed once each, and are
// forgotten once flushed. A folder is held from the commit on: one that is removed
// meanwhile is no failure of the flush, and no other folder is flushed in its place.
TEST_F(PosixFileSystemTest, TheFoldersOfCommittedReplacementsAreFlushed) {
  EXPECT_TRUE(fs.flushReplacedFolders().ok());
  ASSERT_TRUE(std::filesystem::create_directory(dir + "/DISP"));
  for (const char* name : {"/ONE", "/TWO", "/DISP/THREE"}) {
    auto replacing = fs.beginReplacement(dir + name);
    ASSERT_TRUE(replacing.ok()) << name;
    ASSERT_TRUE(fs.commitReplacement(replacing.value).ok()) << name;
  }
  EXPECT_TRUE(fs.flushReplacedFolders().ok());

  auto replacing = fs.beginReplacement(dir + "/DISP/FOUR");
  ASSERT_TRUE(replacing.ok());
  ASSERT_TRUE(fs.commitReplacement(replacing.value).ok());
  std::filesystem::remove_all(dir + "/DISP");
  ASSERT_TRUE(std::filesystem::create_directory(dir + "/DISP"));
  EXPECT_TRUE(fs.flushReplacedFolders().ok());
  EXPECT_TRUE(fs.flushReplacedFolders().ok());
}

TEST_F(PosixFileSystemTest, WhatCannotBeReplacedIsRefusedBeforeAnythingIsWritten) {
  std::filesystem::create_directory(dir + "/LIST.BBS");
  EXPECT_EQ(fs.beginReplacement(dir + "/LIST.BBS").error, HostError::kIsADirectory);
  EXPECT_EQ(fs.beginReplacement(dir + "/GONE/LIST.BBS").error, HostError::kPathNotFound);
  ASSERT_EQ(mkfifo((dir + "/PIPE.BBS").c_str(), 0644), 0);
  EXPECT_EQ(fs.beginReplacement(dir + "/PIPE.BBS").error, HostError::kAccessDenied);
  // No write bit at all is the DOS read-only attribute: refused to root as well.
  put("READONLY.BBS", "old");
  ASSERT_EQ(chmod((dir + "/READONLY.BBS").c_str(), 0444), 0);
  EXPECT_EQ(fs.beginReplacement(dir + "/READONLY.BBS").error, HostError::kAccessDenied);
  EXPECT_EQ(slurp("READONLY.BBS"), "old");
  EXPECT_EQ(modeOf(dir + "/READONLY.BBS"), 0444u);
  // One write bit, for anyone, is enough.
  put("GROUPS.BBS", "old");
  ASSERT_EQ(chmod((dir + "/GROUPS.BBS").c_str(), 0464), 0);
  auto replacing = fs.beginReplacement(dir + "/GROUPS.BBS");
  EXPECT_TRUE(replacing.ok());
  fs.abandonReplacement(replacing.value);
  EXPECT_EQ(entries(),
            (std::vector<std::string>{"GROUPS.BBS", "LIST.BBS", "PIPE.BBS", "READONLY.BBS"}));
}

// A symbolic link at the target is followed when it may be trusted: its folder is
// writable by its owner alone and the link is the running user's. The file it names
// is replaced, in its own folder; the link stays.
TEST_F(PosixFileSystemTest, ATrustedLinkIsReplacedThroughItsFile) {
  std::filesystem::create_directory(dir + "/real");
  put("real/LIST", "old");
  ASSERT_EQ(chmod((dir + "/real/LIST").c_str(), 0604), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  std::filesystem::create_symlink("real/LIST", dir + "/LINK");
  auto replacing = fs.beginReplacement(dir + "/LINK");
  ASSERT_TRUE(replacing.ok()) << hostErrorName(replacing.error);
  EXPECT_EQ(testing::fixture::entryNames(dir + "/real").size(), 2u);
  fs.write(replacing.value, "new", 3);
  EXPECT_TRUE(fs.commitReplacement(replacing.value).ok());
  EXPECT_EQ(slurp("real/LIST"), "new");
  EXPECT_EQ(modeOf(dir + "/real/LIST"), 0604u);
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/LINK"));
  EXPECT_EQ(testing::fixture::entryNames(dir + "/real"), std::vector<std::string>{"LIST"});
}

// A link in a folder that others may write, or one that belongs to someone else, may
// have been planted: it is refused, and nothing is written anywhere, neither where it
// points nor beside it.
TEST_F(PosixFileSystemTest, ALinkThatMayHaveBeenPlantedIsRefused) {
  struct Case {
    const char* name;
    mode_t folderBits;
    uid_t linkOwner;  // 0: the running user
    bool chained;     // the link leads to a second link, in the planted folder
  };
  const uid_t other = 65534;
  const Case cases[] = {
      {"the group may write the folder", 0775, 0, false},
      {"others may write the folder", 0757, 0, false},
      {"a sticky folder that all may write", 01777, 0, false},
      {"the link is another user's", 0755, other, false},
      {"a trusted link leads to a planted one", 01777, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.linkOwner != 0 && geteuid() != 0) {
      std::cout << "skipped (needs root to give a link another owner): " << c.name << "\n";
      continue;
    }
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/disp");
    std::filesystem::create_directories(dir + "/only");
    put("only/secret", "root's own");
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    const std::string planted = c.chained ? dir + "/disp/planted" : dir + "/disp/LIST";
    std::filesystem::create_symlink(dir + "/only/secret", planted);
    std::filesystem::create_symlink(dir + "/only/new", dir + "/disp/NEW");
    if (c.chained) {
      std::filesystem::create_directories(dir + "/safe");
      std::filesystem::create_symlink(planted, dir + "/safe/LIST");
    }
    if (c.linkOwner != 0) {
      ASSERT_EQ(lchown(planted.c_str(), c.linkOwner, c.linkOwner), 0);
      ASSERT_EQ(lchown((dir + "/disp/NEW").c_str(), c.linkOwner, c.linkOwner), 0);
    }
    ASSERT_EQ(chmod((dir + "/disp").c_str(), c.folderBits), 0);

    const std::string target = c.chained ? dir + "/safe/LIST" : dir + "/disp/LIST";
    EXPECT_EQ(fs.beginReplacement(target).error, HostError::kAccessDenied);
    if (!c.chained) {
      // A link to a file that is not there yet is refused as well.
      EXPECT_EQ(fs.beginReplacement(dir + "/disp/NEW").error, HostError::kAccessDenied);
    }
    EXPECT_EQ(slurp("only/secret"), "root's own");
    EXPECT_EQ(testing::fixture::entryNames(dir + "/only"), std::vector<std::string>{"secret"});
    EXPECT_EQ(testing::fixture::entryNames(dir + "/disp").size(), 2u);
  }
}

// A link that belongs to the folder's owner is trusted too, when the folder is that
// owner's alone to write.
TEST_F(PosixFileSystemTest, ALinkOfTheFolderOwnerIsTrusted) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to give a folder and a link another owner";
  }
  const uid_t other = 65534;
  std::filesystem::create_directories(dir + "/disp");
  put("LIST.REAL", "old");
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  std::filesystem::create_symlink(dir + "/LIST.REAL", dir + "/disp/LIST");
  ASSERT_EQ(chown((dir + "/disp").c_str(), other, other), 0);
  ASSERT_EQ(lchown((dir + "/disp/LIST").c_str(), other, other), 0);
  ASSERT_EQ(chmod((dir + "/disp").c_str(), 0755), 0);
  auto replacing = fs.beginReplacement(dir + "/disp/LIST");
  ASSERT_TRUE(replacing.ok()) << hostErrorName(replacing.error);
  fs.write(replacing.value, "new", 3);
  EXPECT_TRUE(fs.commitReplacement(replacing.value).ok());
  EXPECT_EQ(slurp("LIST.REAL"), "new");
}

// A symbolic link on any part of a path is judged as one at its end is, whatever the
// call: a folder link on the way, a link as the last part, on the reading side and on
// the writing side. A link in a folder that others may write may have been planted:
// nothing is listed, looked at, read or written through it. The same links in a
// folder only its owner may write are followed, and so is a chain of such links;
// a trusted link that leads to a planted one is refused with it.
TEST_F(PosixFileSystemTest, ALinkOnAnyPartOfAPathIsJudged) {
  namespace fsys = std::filesystem;
  fsys::create_directories(dir + "/private");
  put("private/secret", "root's own");
  put("private/LIST", "old");
  fsys::create_directories(dir + "/shared");
  fsys::create_directories(dir + "/safe");
  for (const char* folder : {"/shared", "/safe"}) {
    fsys::create_symlink("../private", dir + folder + "/DISP");
    fsys::create_symlink("../private/secret", dir + folder + "/FILE");
  }
  fsys::create_symlink("../shared/DISP", dir + "/safe/CHAIN");
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir + "/safe").c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir + "/shared").c_str(), 0777), 0);

  for (const std::string& planted : {dir + "/shared/DISP", dir + "/safe/CHAIN"}) {
    SCOPED_TRACE(planted);
    EXPECT_EQ(fs.listDirectory(planted).error, HostError::kAccessDenied);
    EXPECT_EQ(fs.lookUp(planted + "/secret").error, HostError::kAccessDenied);
    EXPECT_EQ(fs.open(planted + "/secret", FileAccess::kRead, FileSharing::kDenyNone).error,
              HostError::kAccessDenied);
    EXPECT_EQ(fs.beginReplacement(planted + "/LIST").error, HostError::kAccessDenied);
    EXPECT_EQ(fs.beginReplacement(planted + "/NEW").error, HostError::kAccessDenied);
    EXPECT_EQ(fs.checkReplacement(planted + "/LIST").error, HostError::kAccessDenied);
  }
  // A planted link as the last part: something, but no file, and nothing to open.
  auto planted = fs.lookUp(dir + "/shared/FILE");
  ASSERT_TRUE(planted.ok());
  EXPECT_EQ(planted.value.kind, EntryKind::kOther);
  EXPECT_EQ(planted.value.size, 0);
  EXPECT_EQ(fs.open(dir + "/shared/FILE", FileAccess::kRead, FileSharing::kDenyNone).error,
            HostError::kAccessDenied);
  EXPECT_EQ(slurp("private/LIST"), "old");
  EXPECT_EQ(testing::fixture::entryNames(dir + "/private"),
            (std::vector<std::string>{"LIST", "secret"}));

  // The same links where only their owner may write: followed.
  std::vector<std::string> listed = sortedListing(fs, dir + "/safe/DISP");
  EXPECT_EQ(listed, (std::vector<std::string>{"LIST", "secret"}));
  EXPECT_EQ(fs.lookUp(dir + "/safe/FILE").value.kind, EntryKind::kRegular);
  auto opened =
      fs.open(dir + "/safe/DISP/../private/secret", FileAccess::kRead, FileSharing::kDenyNone);
  ASSERT_TRUE(opened.ok()) << hostErrorName(opened.error);
  char buffer[16];
  EXPECT_EQ(fs.read(opened.value, buffer, sizeof buffer).value, 10u);
  fs.close(opened.value);
  EXPECT_TRUE(fs.checkReplacement(dir + "/safe/DISP/LIST").ok());
  auto replacing = fs.beginReplacement(dir + "/safe/DISP/LIST");
  ASSERT_TRUE(replacing.ok()) << hostErrorName(replacing.error);
  fs.write(replacing.value, "new", 3);
  EXPECT_TRUE(fs.commitReplacement(replacing.value).ok());
  EXPECT_EQ(slurp("private/LIST"), "new");
  EXPECT_TRUE(fs.flushReplacedFolders().ok());
}

// A file of the kernel's own file systems (/proc, /sys) is no file to read, named
// directly or through a trusted link: refused at once as a file that may not be
// read, and never opened (a read of /proc/kmsg would wait without end).
TEST_F(PosixFileSystemTest, AFileOfTheKernelIsNoFileToOpen) {
  std::filesystem::create_symlink("/proc/kmsg", dir + "/AREALIST.L");
  std::vector<std::string> paths = {dir + "/AREALIST.L"};
  for (const char* path : {"/proc/kmsg", "/proc/self/status", "/sys/kernel/uevent_seqnum"}) {
    struct stat st {};
    if (stat(path, &st) == 0 && S_ISREG(st.st_mode)) {
      paths.push_back(path);
    }
  }
  int before = openDescriptors();
  for (const std::string& path : paths) {
    for (FileAccess access : {FileAccess::kRead, FileAccess::kReadWrite}) {
      EXPECT_EQ(fs.open(path, access, FileSharing::kDenyNone).error, HostError::kAccessDenied)
          << path;
    }
  }
  EXPECT_EQ(openDescriptors(), before);
}

// The file system's own attributes of a file or folder (chattr), set and taken away
// again when the test is done.
class FileAttributes {
 public:
  // Adds `flags` (FS_IMMUTABLE_FL, FS_APPEND_FL) to `path`; false when the file system
  // or the user cannot.
  bool add(const std::string& path, long flags) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    long now = 0;
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &now) == 0 &&
                (now |= flags, ioctl(fd, FS_IOC_SETFLAGS, &now) == 0);
    if (fd >= 0) {
      close(fd);
    }
    if (done) {
      set_.push_back({path, flags});
    }
    return done;
  }
  ~FileAttributes() {
    for (const auto& [path, flags] : set_) {
      int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
      long now = 0;
      if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &now) == 0) {
        now &= ~flags;
        ioctl(fd, FS_IOC_SETFLAGS, &now);
      }
      if (fd >= 0) {
        close(fd);
      }
    }
  }

 private:
  std::vector<std::pair<std::string, long>> set_;
};

// A file the file system keeps from change (immutable or append-only) is never
// replaced, nor any file in a folder that keeps its names so: refused before anything
// is made, by the replacement and by its check alike.
TEST_F(PosixFileSystemTest, WhatTheFileSystemKeepsFromChangeIsNotReplaced) {
  const struct {
    const char* what;
    const char* kept;  // below dir
    long flags;
  } cases[] = {
      {"an immutable file", "/disp/LIST", FS_IMMUTABLE_FL},
      {"an append-only file", "/disp/LIST", FS_APPEND_FL},
      {"an immutable folder", "/disp", FS_IMMUTABLE_FL},
      {"an append-only folder", "/disp", FS_APPEND_FL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories(dir + "/disp");
    put("disp/LIST", "old");
    {
      FileAttributes attributes;
      if (!attributes.add(dir + c.kept, c.flags)) {
        GTEST_SKIP() << "this file system or user sets no attributes (chattr)";
      }
      EXPECT_EQ(fs.checkReplacement(dir + "/disp/LIST").error, HostError::kAccessDenied);
      EXPECT_EQ(fs.beginReplacement(dir + "/disp/LIST").error, HostError::kAccessDenied);
      if (std::string(c.kept) == "/disp") {
        EXPECT_EQ(fs.beginReplacement(dir + "/disp/NEW").error, HostError::kAccessDenied);
      }
      EXPECT_EQ(testing::fixture::entryNames(dir + "/disp"), std::vector<std::string>{"LIST"});
      EXPECT_EQ(slurp("disp/LIST"), "old");
    }
    std::filesystem::remove_all(dir + "/disp");
  }
}

// When no new file can be made, the error is the one that kept it from being made.
TEST_F(PosixFileSystemTest, ANewFileThatCannotBeMadeGivesItsOwnError) {
  put("LIST", "old");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit none = saved;
  none.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  HostError error = fs.beginReplacement(dir + "/LIST").error;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(error, HostError::kTooManyOpenFiles);
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    EXPECT_EQ(fs.beginReplacement(dir + "/LIST").error, HostError::kAccessDenied);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"LIST"});
}

// A process that holds the lock of a new file `name` in `folder` until it is told to
// let go (through `release`), as a run does while it writes the file.
struct LockHolder {
  pid_t pid = -1;
  int release[2] = {-1, -1};
  LockHolder(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release) != 0) {
      return;
    }
    pid = fork();
    if (pid == 0) {
      int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      char taken = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
      (void)!write(ready[1], &taken, 1);
      close(release[1]);
      char go;
      (void)!read(release[0], &go, 1);
      _exit(0);
    }
    char taken = 'n';
    (void)!read(ready[0], &taken, 1);
    close(ready[0]);
    close(ready[1]);
    if (taken != 'y') {
      pid = -1;
    }
  }
  ~LockHolder() {
    close(release[1]);
    close(release[0]);
    if (pid > 0) {
      waitpid(pid, nullptr, 0);
    }
  }
};

// The new files that killed runs left are removed from the folder where a replacement
// begins, whatever process made them: a file whose lock can be taken. Nothing else is
// removed: not a new file whose lock another process holds (a run still writing it,
// in whatever process namespace or host), nor another form of name, nor a link, a
// directory or a FIFO of that name.
TEST_F(PosixFileSystemTest, TheNewFilesOfKilledRunsAreRemovedAndNoOtherFile) {
  const std::string random = "abcdefgh2345";
  std::vector<std::string> stale;
  for (const char* part : {"abcdefgh2345", "222222222222", "zzzzzzzzzzzz"}) {
    stale.push_back(temporaryFileName(part));
    put(stale.back(), "half a list");
  }
  const std::string live = temporaryFileName("livelivelive");
  LockHolder holder(dir + "/" + live);
  ASSERT_GT(holder.pid, 0) << "no lock could be taken";
  std::vector<std::string> kept = {
      live,
      temporaryFileName("abcdefgh234"),    // another form
      temporaryFileName("ABCDEFGH2345"),   // another form
      temporaryFileName("abcdefgh23456"),  // another form
      ".arealist-0123abcd-2-abcdefgh2345",
      "LIST.arealist-1",
      "LIST",
  };
  for (std::size_t i = 1; i < kept.size(); ++i) {
    put(kept[i], "x");
  }
  const std::string link = temporaryFileName("linklinklink");
  std::filesystem::create_symlink("LIST", dir + "/" + link);
  const std::string folder = temporaryFileName("folderfolder");
  std::filesystem::create_directory(dir + "/" + folder);
  const std::string fifo = temporaryFileName("fifofifofifo");
  ASSERT_EQ(mkfifo((dir + "/" + fifo).c_str(), 0600), 0);
  kept.insert(kept.end(), {link, folder, fifo});

  auto replacing = fs.beginReplacement(dir + "/LIST");
  ASSERT_TRUE(replacing.ok());
  fs.abandonReplacement(replacing.value);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(entries(), kept);
}

// A new file is locked for as long as it is there, by the run that writes it: from
// its making to its rename, and no longer.
TEST_F(PosixFileSystemTest, ANewFileIsLockedWhileItIsThere) {
  put("LIST", "old");
  auto replacing = fs.beginReplacement(dir + "/LIST");
  ASSERT_TRUE(replacing.ok());
  std::string temp;
  for (const std::string& name : entries()) {
    if (name != "LIST") {
      temp = name;
    }
  }
  int other = open((dir + "/" + temp).c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
  fs.write(replacing.value, "new", 3);
  ASSERT_TRUE(fs.commitReplacement(replacing.value).ok());
  // The file it was is in place, and no run holds it any more.
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  close(other);
  EXPECT_EQ(slurp("LIST"), "new");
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
  EXPECT_EQ(entries().size(), 3u);
  removePendingTempFiles();
  EXPECT_EQ(entries(), (std::vector<std::string>{"T1", "T2"}));
  fs.abandonReplacement(first.value);
}

// A finished replacement already has the old file's bits and its bytes on their way,
// and stays beside the old file until its commit; every display file of a run (ten)
// may wait so, and a signal handler still finds every new file to remove.
TEST_F(PosixFileSystemTest, FinishedReplacementsWaitBesideTheirOldFilesUntilTheirCommit) {
  put("LIST", "old");
  ASSERT_EQ(::chmod((dir + "/LIST").c_str(), 0640), 0);
  auto replacing = fs.beginReplacement(dir + "/LIST");
  ASSERT_TRUE(replacing.ok());
  ASSERT_TRUE(fs.write(replacing.value, "new", 3).ok());
  ASSERT_TRUE(fs.finishReplacement(replacing.value).ok());
  EXPECT_EQ(slurp("LIST"), "old");
  std::vector<std::string> names = entries();
  ASSERT_EQ(names.size(), 2u);
  struct stat waiting {};
  ASSERT_EQ(::stat((dir + "/" + names[names[0] == "LIST" ? 1 : 0]).c_str(), &waiting), 0);
  EXPECT_EQ(waiting.st_mode & 07777, 0640u);
  ASSERT_TRUE(fs.commitReplacement(replacing.value).ok());
  EXPECT_EQ(slurp("LIST"), "new");
  EXPECT_EQ(entries(), std::vector<std::string>{"LIST"});
  EXPECT_EQ(fs.finishReplacement(replacing.value).error, HostError::kBadHandle);

  std::vector<FileHandle> handles;
  for (int k = 1; k <= 10; ++k) {
    auto begun = fs.beginReplacement(dir + "/LIST" + std::to_string(k));
    ASSERT_TRUE(begun.ok());
    ASSERT_TRUE(fs.finishReplacement(begun.value).ok());
    handles.push_back(begun.value);
  }
  EXPECT_EQ(entries().size(), 11u);
  removePendingTempFiles();
  EXPECT_EQ(entries(), std::vector<std::string>{"LIST"});
  for (FileHandle handle : handles) {
    fs.abandonReplacement(handle);
  }
}

TEST_F(PosixFileSystemTest, ReadsTheEnvironmentAndTheWorkingDirectory) {
  setenv("AREALIST_HOST_TEST", "value", 1);
  EXPECT_EQ(fs.environment("AREALIST_HOST_TEST"), "value");
  unsetenv("AREALIST_HOST_TEST");
  EXPECT_EQ(fs.environment("AREALIST_HOST_TEST"), std::nullopt);
  EXPECT_EQ(fs.workingDirectory().value, std::filesystem::current_path().string());
}

// A working directory that has been removed is no file that is not there: the host
// says that the working directory cannot be found. (In a child, so that the test's
// own working directory stays.)
TEST_F(PosixFileSystemTest, ARemovedWorkingDirectoryCannotBeFound) {
  const std::filesystem::path gone = std::filesystem::path(dir) / "gone";
  std::filesystem::create_directory(gone);
  pid_t child = fork();
  if (child == 0) {
    if (::chdir(gone.c_str()) != 0 || ::rmdir(gone.c_str()) != 0) {
      ::_exit(2);
    }
    PosixFileSystem host;
    ::_exit(host.workingDirectory().error == HostError::kNoWorkingDirectory ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another error; 2: the folder could not be removed";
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
