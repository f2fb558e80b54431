#include "fileio/text_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "testing/fake_host_files.h"
#include "host/posix/host_files_posix.h"
#include "base/failures.h"

namespace arealist {
namespace {

// The ErrorNumber that `action` fails with, 0 when it does not fail.
template <class Action>
std::int16_t failureOf(Action action) {
  try {
    action();
  } catch (const UnexpectedFailure& failure) {
    return failure.errorNumber();
  }
  return 0;
}

std::vector<std::string> readLines(TextFiles& files, const std::string& name) {
  TextInput& input = files.openInput(name);
  std::vector<std::string> lines;
  while (!input.atEnd()) {
    lines.push_back(input.readLine());
  }
  files.closeInput(input);
  return lines;
}

class TextFilesTest : public ::testing::Test {
 protected:
  TextFilesTest() {
    fs.setEnvironment("AREALIST_DRIVE_C", "/bbs");
    fs.addDirectory("/bbs/wc");
    fs.setWorkingDirectory("/bbs/wc");
  }
  // No temporary file is left and nothing is open.
  void expectClean() {
    for (const std::string& path : fs.allPaths()) {
      EXPECT_EQ(path.find(".arealist-"), std::string::npos) << path;
    }
    EXPECT_TRUE(fs.pendingTemps().empty());
    EXPECT_EQ(fs.openHandles(), 0);
  }
  FakeFileSystem fs;
  TextFiles files{fs};
};

TEST_F(TextFilesTest, LinesEndAtCrLfLfOrCrAndTheFileAtCtrlZ) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo", {"one", "two"}},
      {"one\rtwo\r", {"one", "two"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\n\r\n", {"a", ""}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"kept\x1A"
       "after\r\n",
       {"kept"}},
      {"\x1A", {}},
      {"x\r\n\x1A\r\n", {"x"}},
      {std::string("\xC9\xCD\0\xBB\t@0B@", 8) + "\r\n", {std::string("\xC9\xCD\0\xBB\t@0B@", 8)}},
  };
  for (const Case& row : cases) {
    fs.addFile("/bbs/wc/AREALIST.TOP", row.bytes);
    EXPECT_EQ(readLines(files, "AREALIST.TOP"), row.lines) << ::testing::PrintToString(row.bytes);
  }
  EXPECT_EQ(fs.openHandles(), 0);
}

TEST_F(TextFilesTest, LongLinesAndLineEndsAcrossTheReadBuffer) {
  // A CR as the last byte of one 64 KB read and its LF as the first of the next is
  // one line end.
  std::string first(65535, 'a');
  std::string second(100000, 'b');
  fs.addFile("/bbs/wc/BIG.TXT", first + "\r\n" + second + "\n" + "tail");
  EXPECT_EQ(readLines(files, "big.txt"), (std::vector<std::string>{first, second, "tail"}));
  EXPECT_GE(fs.callsOf(HostCall::kRead), 3);
}

TEST_F(TextFilesTest, OpenAndReadFailuresCarryTheirErrorNumbers) {
  fs.addFile("/bbs/wc/LOCKED.CFG", "x", 0);
  fs.addDirectory("/bbs/wc/DIR.CFG");
  fs.addFile("/bbs/wc/AREALIST.CFG", "line\r\n");
  struct Case {
    const char* name;
    std::optional<HostCall> call;
    int error;
    std::int16_t errorNumber;
  };
  const Case cases[] = {
      {"DIR.CFG", std::nullopt, 0, kErrorPathFileAccess},
      {"LOCKED.CFG", std::nullopt, 0, kErrorPermissionDenied},
      {"C:\\NONE\\AREALIST.CFG", std::nullopt, 0, kErrorPathNotFound},
      {"AREALIST.CFG\\X", std::nullopt, 0, kErrorPathNotFound},
      {"GONE.TOP", std::nullopt, 0, kErrorFileNotFound},
      {"AREALIST.CFG", HostCall::kOpen, EMFILE, kErrorTooManyFiles},
      {"AREALIST.CFG", HostCall::kRead, EIO, kErrorDeviceIo},
      {"AREALIST.CFG", HostCall::kHandleStatus, EIO, kErrorDeviceIo},
      {"AREALIST.CFG", HostCall::kClose, EIO, kErrorDeviceIo},
  };
  for (const Case& row : cases) {
    fs.clearFaults();
    if (row.call.has_value()) {
      fs.failOperation(*row.call, row.error, fs.callsOf(*row.call) + 1);
    }
    EXPECT_EQ(failureOf([&] { readLines(files, row.name); }), row.errorNumber) << row.name;
    files.closeAll();
    EXPECT_EQ(fs.openHandles(), 0) << row.name;
  }
}

TEST_F(TextFilesTest, ACommittedOutputReplacesTheOldFileKeepingItsBits) {
  fs.addFile("/bbs/wc/CONFS.BBS", "old", 0640);
  TextOutput& out = files.createOutput("confs.bbs");
  out.write("\xC9\xCD");
  out.writeLine("\xBB");
  out.writeLine("");
  EXPECT_EQ(fs.contents("/bbs/wc/CONFS.BBS"), "old");
  files.commitOutput(out);
  EXPECT_EQ(fs.contents("/bbs/wc/CONFS.BBS"), "\xC9\xCD\xBB\r\n\r\n");
  EXPECT_EQ(fs.info("/bbs/wc/CONFS.BBS")->mode, 0640u);
  expectClean();
  EXPECT_EQ(failureOf([&] { out.write("late"); }), kErrorMisuse);
}

TEST_F(TextFilesTest, ANewOutputIsCreatedAsWritten) {
  TextOutput& out = files.createOutput("C:\\WC\\NEWLIST.BBS");
  out.writeLine("x");
  files.commitOutput(out);
  EXPECT_EQ(fs.contents("/bbs/wc/NEWLIST.BBS"), "x\r\n");
  EXPECT_EQ(fs.info("/bbs/wc/NEWLIST.BBS")->mode, 0666u);
  expectClean();
}

TEST_F(TextFilesTest, ASymlinkAtThePathIsFollowed) {
  fs.addFile("/srv/www/list.bbs", "old", 0604);
  fs.addSymlink("/bbs/wc/CONFS.BBS", "../../srv/www/list.bbs");
  TextOutput& out = files.createOutput("CONFS.BBS");
  out.write("new");
  files.commitOutput(out);
  EXPECT_EQ(fs.linkStatus("/bbs/wc/CONFS.BBS").value.type, HostEntryType::kSymlink);
  EXPECT_EQ(fs.contents("/srv/www/list.bbs"), "new");
  EXPECT_EQ(fs.info("/srv/www/list.bbs")->mode, 0604u);
  expectClean();
}

TEST_F(TextFilesTest, AsRootTheOldOwnerIsKept) {
  fs.root = true;
  fs.addFile("/bbs/wc/CONFS.BBS", "old", 0644, 42, 43);
  TextOutput& out = files.createOutput("CONFS.BBS");
  files.commitOutput(out);
  EXPECT_EQ(fs.info("/bbs/wc/CONFS.BBS")->owner, 42u);
  EXPECT_EQ(fs.info("/bbs/wc/CONFS.BBS")->group, 43u);
}

// The folders the outputs were put in place in: each flushed once, in the order of
// its first output, then nothing more until another output is committed.
TEST_F(TextFilesTest, TheFoldersOfCommittedOutputsAreFlushedOnceEach) {
  fs.addDirectory("/srv/www");
  fs.addFile("/srv/www/list.bbs", "old");
  fs.addSymlink("/bbs/wc/LINKED.BBS", "../../srv/www/list.bbs");
  for (const char* name : {"ONE.BBS", "LINKED.BBS", "TWO.BBS"}) {
    files.commitOutput(files.createOutput(name));
  }
  // An output not committed puts nothing in place: its folder is not flushed.
  fs.addDirectory("/bbs/other");
  files.createOutput("C:\\OTHER\\UNFINISHED.BBS");
  const long before = fs.calls();
  files.flushFolders();
  std::vector<std::string> synced;
  for (std::size_t k = static_cast<std::size_t>(before); k < fs.callLog().size(); ++k) {
    const FakeFileSystem::CallRecord& record = fs.callLog()[k];
    if (record.call == HostCall::kSync) {
      synced.push_back(record.subject);
    }
  }
  // The linked file's folder by the path its link gives.
  EXPECT_EQ(synced, (std::vector<std::string>{"/bbs/wc", "/bbs/wc/../../srv/www"}));
  EXPECT_EQ(fs.calls() - before, 6);  // open, sync and close of each
  const long after = fs.calls();
  files.flushFolders();
  EXPECT_EQ(fs.calls(), after);
  files.closeAll();
  expectClean();
}

// A folder that may not be read cannot be opened to be flushed and is passed over;
// any other failure is the failure of the writing, and leaves nothing open.
TEST_F(TextFilesTest, FolderFlushFailures) {
  struct Case {
    HostCall call;
    int error;
    std::int16_t errorNumber;  // 0: passed over
  } cases[] = {
      {HostCall::kOpen, EACCES, 0},
      {HostCall::kOpen, ENOENT, kErrorPathNotFound},
      {HostCall::kOpen, EMFILE, kErrorTooManyFiles},
      {HostCall::kSync, EIO, kErrorDeviceIo},
      {HostCall::kSync, ENOSPC, kErrorDiskFull},
      {HostCall::kClose, EIO, kErrorDeviceIo},
  };
  for (const Case& c : cases) {
    FakeFileSystem host;
    host.setEnvironment("AREALIST_DRIVE_C", "/bbs");
    host.addDirectory("/bbs/wc");
    host.setWorkingDirectory("/bbs/wc");
    TextFiles text{host};
    text.commitOutput(text.createOutput("LIST.BBS"));
    host.failOperation(c.call, c.error, host.callsOf(c.call) + 1);
    EXPECT_EQ(failureOf([&] { text.flushFolders(); }), c.errorNumber)
        << static_cast<int>(c.call) << " " << c.error;
    EXPECT_EQ(host.openHandles(), 0) << static_cast<int>(c.call) << " " << c.error;
    EXPECT_EQ(host.contents("/bbs/wc/LIST.BBS"), "");
  }
}

TEST_F(TextFilesTest, EveryFailureBeforeTheRenameLeavesTheOldFile) {
  struct Case {
    const char* what;
    HostCall call;
    long nth;
    int error;
    std::int16_t errorNumber;
  };
  const Case cases[] = {
      {"first write", HostCall::kWrite, 1, ENOSPC, kErrorDiskFull},
      {"third write", HostCall::kWrite, 3, EDQUOT, kErrorDiskFull},
      {"fsync", HostCall::kSync, 1, EIO, kErrorDeviceIo},
      {"fchmod", HostCall::kChangeMode, 1, EPERM, kErrorPermissionDenied},
      {"close", HostCall::kClose, 1, EIO, kErrorDeviceIo},
      {"rename", HostCall::kRename, 1, EACCES, kErrorPermissionDenied},
  };
  for (const Case& row : cases) {
    FakeFileSystem host;
    host.addFile("/d/CONFS.BBS", "old", 0640);
    host.setWorkingDirectory("/d");
    TextFiles text(host);
    host.failOperation(row.call, row.error, row.nth);
    std::int16_t failure = failureOf([&] {
      TextOutput& out = text.createOutput("CONFS.BBS");
      for (int i = 0; i < 3; ++i) {
        out.write(std::string(70000, 'x'));
      }
      text.commitOutput(out);
    });
    EXPECT_EQ(failure, row.errorNumber) << row.what;
    text.closeAll();
    EXPECT_EQ(host.contents("/d/CONFS.BBS"), "old") << row.what;
    EXPECT_EQ(host.allPaths(), (std::vector<std::string>{"/", "/d", "/d/CONFS.BBS"})) << row.what;
    EXPECT_TRUE(host.pendingTemps().empty()) << row.what;
    EXPECT_EQ(host.openHandles(), 0) << row.what;
  }
}

TEST_F(TextFilesTest, CreateFailuresCarryTheirErrorNumbers) {
  fs.addDirectory("/bbs/wc/LIST.BBS");
  fs.addDirectory("/bbs/ro", 0555);
  EXPECT_EQ(failureOf([&] { files.createOutput("LIST.BBS"); }), kErrorPathFileAccess);
  EXPECT_EQ(failureOf([&] { files.createOutput("C:\\RO\\LIST.BBS"); }), kErrorPermissionDenied);
  EXPECT_EQ(failureOf([&] { files.createOutput("C:\\NONE\\LIST.BBS"); }), kErrorPathNotFound);
  // Not cut short at the NUL byte, which would write the file LIST.
  EXPECT_EQ(failureOf([&] { files.createOutput(std::string("LIST\0.BBS", 9)); }),
            kErrorBadFileName);
  EXPECT_FALSE(fs.exists("/bbs/wc/LIST"));
  fs.failOperation(HostCall::kOpen, ENOSPC, fs.callsOf(HostCall::kOpen) + 1);
  EXPECT_EQ(failureOf([&] { files.createOutput("NEW.BBS"); }), kErrorDiskFull);
  fs.addFile("/bbs/wc/TAKEN.BBS.arealist-1", "someone else's");
  TextOutput& out = files.createOutput("TAKEN.BBS");
  files.commitOutput(out);
  EXPECT_EQ(fs.contents("/bbs/wc/TAKEN.BBS.arealist-1"), "someone else's");
  EXPECT_EQ(fs.contents("/bbs/wc/TAKEN.BBS"), "");
}

TEST_F(TextFilesTest, CloseAllAbandonsOutputsAndClosesInputsWithoutThrowing) {
  fs.addFile("/bbs/wc/CONFS.BBS", "old");
  fs.addFile("/bbs/wc/AREALIST.TOP", "top\r\n");
  files.openInput("AREALIST.TOP");
  TextOutput& out = files.createOutput("CONFS.BBS");
  out.write("half");
  EXPECT_EQ(fs.pendingTemps().size(), 1u);
  fs.failFromCall(fs.calls() + 1, EIO);
  files.closeAll();
  fs.clearFaults();
  EXPECT_EQ(fs.contents("/bbs/wc/CONFS.BBS"), "old");
  EXPECT_EQ(fs.openHandles(), 0);
  EXPECT_TRUE(fs.pendingTemps().empty());
  files.closeAll();
}

// The same writer on the real host.
class RealTextFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          (std::string("arealist-text-") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    setenv("AREALIST_DRIVE_C", dir.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("AREALIST_DRIVE_C");
    std::filesystem::remove_all(dir);
  }
  std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::filesystem::path dir;
  PosixFileSystem host;
  TextFiles files{host};
};

TEST_F(RealTextFilesTest, ReplacesTheFileALinkNamesKeepingItsBits) {
  std::ofstream(dir / "real.bbs") << "old";
  std::filesystem::permissions(dir / "real.bbs", std::filesystem::perms(0640));
  std::filesystem::create_symlink("real.bbs", dir / "CONFS.BBS");
  TextOutput& out = files.createOutput("C:\\confs.bbs");
  out.writeLine("new");
  files.commitOutput(out);
  EXPECT_EQ(slurp(dir / "real.bbs"), "new\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "CONFS.BBS"));
  EXPECT_EQ(std::filesystem::status(dir / "real.bbs").permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(entries(), (std::vector<std::string>{"CONFS.BBS", "real.bbs"}));
  EXPECT_EQ(readLines(files, "\\CONFS.BBS"), (std::vector<std::string>{"new"}));
}

TEST_F(RealTextFilesTest, TheFolderOfACommittedOutputIsFlushed) {
  TextOutput& out = files.createOutput("C:\\LIST.BBS");
  out.writeLine("new");
  files.commitOutput(out);
  files.flushFolders();
  EXPECT_EQ(slurp(dir / "LIST.BBS"), "new\r\n");
  // A folder the user may write in but not read is passed over.
  if (geteuid() != 0) {
    std::filesystem::permissions(dir, std::filesystem::perms(0300));
    TextOutput& again = files.createOutput("C:\\LIST.BBS");
    files.commitOutput(again);
    EXPECT_EQ(failureOf([&] { files.flushFolders(); }), 0);
    std::filesystem::permissions(dir, std::filesystem::perms(0700));
  }
}

// As root the replacement gets the old file's owner and then all of its bits: a
// change of owner after the bits would take the set-user and set-group bits away.
TEST_F(RealTextFilesTest, AsRootTheOwnerAndEveryBitAreKept) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to give a file another owner";
  }
  std::ofstream(dir / "CONFS.BBS") << "old";
  ASSERT_EQ(chown((dir / "CONFS.BBS").c_str(), 1234, 5678), 0);
  ASSERT_EQ(chmod((dir / "CONFS.BBS").c_str(), 06751), 0);
  TextOutput& out = files.createOutput("C:\\CONFS.BBS");
  out.writeLine("new");
  files.commitOutput(out);
  struct stat st {};
  ASSERT_EQ(stat((dir / "CONFS.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 06751u);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  EXPECT_EQ(slurp(dir / "CONFS.BBS"), "new\r\n");
}

// A display file path that names a FIFO (or a device) is refused, never replaced.
TEST_F(RealTextFilesTest, AFifoAtTheDisplayFilePathIsLeftInPlace) {
  ASSERT_EQ(mkfifo((dir / "CONFS.BBS").c_str(), 0644), 0);
  EXPECT_EQ(failureOf([&] { files.createOutput("C:\\CONFS.BBS"); }), kErrorPermissionDenied);
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "CONFS.BBS"));
  EXPECT_EQ(entries(), (std::vector<std::string>{"CONFS.BBS"}));
}

TEST_F(RealTextFilesTest, ThePendingTempFileCanBeRemovedBySignalHandlers) {
  std::ofstream(dir / "CONFS.BBS") << "old";
  TextOutput& out = files.createOutput("C:\\CONFS.BBS");
  out.write(std::string(100000, 'x'));
  EXPECT_EQ(entries().size(), 2u);
  removePendingTempFiles();
  EXPECT_EQ(entries(), (std::vector<std::string>{"CONFS.BBS"}));
  EXPECT_EQ(slurp(dir / "CONFS.BBS"), "old");
  files.closeAll();
}

}  // namespace
}  // namespace arealist
