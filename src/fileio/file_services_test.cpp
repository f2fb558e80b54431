/*
 * Checks the DOS-style file services through their public calls, first on an in-memory host and
 * then on the real POSIX host. In the first group a call passes from the services through a
 * fault-injecting layer to the fake file system, so a test can make a chosen host call fail and
 * compare the resulting code, exception or untouched argument. Output arguments often start at
 * values such as -1, 77 or blanks, which shows whether a failing call wrote to them. Guarded codes
 * are 256 plus the DOS error, so 261 is DOS error 5, while fileClose gives the bare number. The
 * second group builds a temporary directory tree and maps drive C to it through the environment.
 */
#include "fileio/file_services.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "base/failures.h"
#include "host/posix/host_files_posix.h"
#include "testing/fake_host_files.h"
#include "testing/fault_injecting_file_system.h"

namespace arealist {
namespace {

using testing::FileCall;
using testing::hostErrorName;

// Appends the NUL as a character. Adding the literal "\0" would append nothing, because a C string
// ends at its first NUL.
std::string nul(const std::string& name) {
  return name + '\0';
}

// Holds drive C as an in-memory tree with C:\WILDCAT as the working directory. Each test gets a
// fresh fixture, so handles, faults and environment changes do not carry over to the next one.
class FileServicesTest : public ::testing::Test {
 protected:
  // The members are already built when this body runs, so the services exist before the drive
  // variable and the files do. The counts in the match test depend on this tree: wildcat holds
  // four entries, three of them ending in .dat, and a new entry there changes those numbers.
  FileServicesTest() {
    fs.setEnvironment("AREALIST_DRIVE_C", "/bbs");
    fs.addDirectory("/bbs/wildcat");
    // The length of 900 is what the size and read tests count with.
    fs.addFile("/bbs/wildcat/MAKEWILD.DAT", std::string(900, 'm'));
    fs.addFile("/bbs/wildcat/.hidden.dat", "");
    // Mode 0444 lets the file be opened for reading, while read-write access is refused with 261.
    fs.addFile("/bbs/wildcat/readonly.dat", "r", 0444);
    // A directory named like a file: fileMatchCount counts it, pathSearch with attribute 0 skips
    // it, and fileOpen refuses it.
    fs.addDirectory("/bbs/wildcat/AREALIST.TOP");
    fs.addFile("/bbs/dos/COMMAND.COM", "");
    fs.addFile("/bbs/util/CONFDESC.DAT", "");
    fs.addFile("/bbs/ROOT.DAT", "");
    fs.setWorkingDirectory("/bbs/wildcat");
  }

  // Opens a file that is expected to open. The default mode 66 is 0x42: the low three bits give
  // access 2, read and write, and bits 4-6 give sharing value 4. A failure is recorded without
  // stopping the test, and the handle returned is then 0, which the services never hand out.
  std::int16_t open(const std::string& name, std::int16_t mode = 66) {
    std::int16_t handle = 0;
    std::int16_t eCode = -1;
    services.fileOpen(kOpenExisting, nul(name), mode, 0, handle, eCode);
    EXPECT_EQ(eCode, 0) << name;
    return handle;
  }

  // The order of these three matters: each refers to the one before it. Destruction runs in
  // reverse, so the services close their remaining handles while both file systems still exist.
  testing::FakeFileSystem fs;
  testing::FaultInjectingFileSystem faults{fs};
  FileServices services{faults};
};

TEST_F(FileServicesTest, DosVersionIsFive) {
  std::int16_t version = 0;
  services.dosVersion(version);
  EXPECT_EQ(version, 500);
}

// Covers exact names in either case, wildcards, and names that cannot match. "*.*" gives 4 because
// the directory AREALIST.TOP and the dot file count too.
TEST_F(FileServicesTest, MatchCountCountsEveryKindOfEntry) {
  struct Case {
    const char* pattern;
    std::int16_t count;
  };
  // The last three rows reach 0 by different ways: a missing file in a listed directory, a drive
  // with no mapping, and a name ending in a backslash, which leaves no last component to match.
  const Case cases[] = {
      {"MAKEWILD.DAT", 1}, {"makewild.dat", 1}, {"AREALIST.TOP", 1},   {".HIDDEN.DAT", 1},
      {"*.DAT", 3},        {"*.*", 4},          {"C:\\UTIL\\C*.*", 1}, {"C:\\NONE\\*.*", 0},
      {"NOTHERE.DAT", 0},  {"Q:\\X", 0},        {"C:\\WILDCAT\\", 0},
  };
  for (const Case& row : cases) {
    std::int16_t count = -1;
    services.fileMatchCount(nul(row.pattern), count);
    EXPECT_EQ(count, row.count) << row.pattern;
  }
}

// A directory that is there but cannot be read gives no count: taking it as empty
// would write a display file without its header. One that is not there matches
// nothing.
TEST_F(FileServicesTest, MatchCountInADirectoryThatCannotBeListedIsAFailure) {
  struct Case {
    HostError error;
    std::int16_t errorNumber;  // 0: no failure, the count is 0
  };
  // The first three errors leave the answer unknown and must throw. The last two mean that the
  // directory is absent, which is a valid count of 0.
  const Case cases[] = {
      {HostError::kTooManyOpenFiles, kErrorTooManyFiles},
      {HostError::kIoError, kErrorDeviceIo},
      {HostError::kAccessDenied, kErrorPermissionDenied},
      {HostError::kNotFound, 0},
      {HostError::kPathNotFound, 0},
  };
  for (const Case& row : cases) {
    faults.clearFaults();
    // The calls made so far plus one selects the next listing. A fixed number would name a listing
    // already made in an earlier round.
    faults.failOperation(FileCall::kListDirectory, row.error,
                         faults.callsOf(FileCall::kListDirectory) + 1);
    std::int16_t count = -1;
    try {
      services.fileMatchCount(nul("MAKEWILD.DAT"), count);
      // Reached when nothing was thrown, so a row that expects an error number fails here.
      EXPECT_EQ(row.errorNumber, 0) << "no failure for " << hostErrorName(row.error);
      EXPECT_EQ(count, 0) << hostErrorName(row.error);
    } catch (const UnexpectedFailure& failure) {
      EXPECT_EQ(failure.errorNumber(), row.errorNumber) << hostErrorName(row.error);
      // The exception leaves before the count is assigned, so the caller's value stays as it was.
      EXPECT_EQ(count, -1) << hostErrorName(row.error);
    }
  }
  faults.clearFaults();

  // Mode 0311 allows entering the directory but not listing it, so the refusal now comes from the
  // fake's permissions and not from an injected fault.
  fs.addDirectory("/bbs/locked", 0311);
  fs.addFile("/bbs/locked/AREALIST.TOP", "");
  std::int16_t count = -1;
  try {
    services.fileMatchCount(nul("C:\\LOCKED\\AREALIST.TOP"), count);
    FAIL() << "no failure";
  } catch (const UnexpectedFailure& failure) {
    EXPECT_EQ(failure.errorNumber(), kErrorPermissionDenied);
  }
}

// A working directory that cannot be found leaves unknown whether a relative name
// matches anything: a failure of its own (76), whatever the host calls it, and never
// a count of 0 (which would take a header file for absent). A name from a drive's
// root needs no working directory; the DOS current directory is an ECode, and a file
// opened by a relative name fails with the reason.
TEST_F(FileServicesTest, AWorkingDirectoryThatCannotBeFoundIsAFailure) {
  // Two of these errors would normally give a count of 0: countMatches treats absence and an
  // invalid argument as no match. The test therefore needs name resolution to report a lost
  // working directory as an error distinct from both.
  for (HostError error :
       {HostError::kNoWorkingDirectory, HostError::kNotFound, HostError::kInvalidArgument}) {
    SCOPED_TRACE(hostErrorName(error));
    faults.clearFaults();
    // The fault holds from the first call onward, because the three patterns, the directory query
    // and the open below must all meet it.
    faults.failOperation(FileCall::kWorkingDirectory, error, 1, true);
    // A plain name, a wildcard and a path through the parent directory all start from the working
    // directory.
    for (const char* relative : {"AREALIST.TOP", "AREALIST.*", "..\\ROOT.DAT"}) {
      std::int16_t count = -1;
      try {
        services.fileMatchCount(nul(relative), count);
        ADD_FAILURE() << relative << ": counted " << count;
      } catch (const UnexpectedFailure& failure) {
        EXPECT_EQ(failure.errorNumber(), kErrorPathNotFound) << relative;
        ASSERT_TRUE(failure.file().has_value());
        EXPECT_EQ(failure.file()->reason,
                  "the working directory cannot be found: it was removed or is out of reach");
      }
    }
    std::int16_t count = -1;
    services.fileMatchCount(nul("C:\\WILDCAT\\MAKEWILD.DAT"), count);
    EXPECT_EQ(count, 1);

    // The field stays blank on failure, since the directory is written after its lookup has
    // succeeded. Code 259 is 256 plus DOS error 3.
    std::string path(67, ' ');
    std::int16_t drive = 0;
    std::int16_t eCode = 0;
    services.directoryService(1, drive, path, eCode);
    EXPECT_EQ(eCode, 259);
    EXPECT_EQ(path, std::string(67, ' '));

    std::int16_t handle = 0;
    services.fileOpen(kOpenExisting, nul("MAKEWILD.DAT"), 66, 0, handle, eCode);
    EXPECT_EQ(eCode, 259);
    ASSERT_TRUE(services.lastFailure().has_value());
    EXPECT_EQ(services.lastFailure()->reason,
              "the working directory cannot be found: it was removed or is out of reach");
  }
}

// The PATH walk passes over a directory it may not read, as over one that is not
// there, and over a current directory whose listing fails.
TEST_F(FileServicesTest, PathSearchPassesOverADirectoryThatCannotBeListed) {
  fs.addDirectory("/bbs/locked", 0311);
  fs.addFile("/bbs/locked/CONFDESC.DAT", "");
  // Two directories fail before the match: the injected fault hits the listing of the current
  // directory, then the permissions block C:\LOCKED, and the search ends at C:\UTIL.
  fs.setEnvironment("PATH", "C:\\LOCKED;C:\\UTIL");
  std::string field(67, ' ');
  std::int16_t eCode = -1;
  faults.failOperation(FileCall::kListDirectory, HostError::kTooManyOpenFiles,
                       faults.callsOf(FileCall::kListDirectory) + 1);
  services.pathSearch(nul("CONFDESC.DAT"), 0, field, eCode);
  EXPECT_EQ(eCode, 0);
  // The explicit length 8 covers the seven characters and the NUL; without it the expected string
  // would stop before the NUL.
  EXPECT_EQ(field.substr(0, 8), std::string("C:\\UTIL\0", 8));
}

TEST_F(FileServicesTest, DirectoryServiceWritesTheCurrentDirectoryAndTheDrive) {
  std::string path(67, ' ');
  // The low byte 0 asks for the default drive. The high byte must survive, so the answer is
  // 0x0103, with 3 standing for C.
  std::int16_t drive = 0x0100;
  std::int16_t eCode = -1;
  services.directoryService(1, drive, path, eCode);
  EXPECT_EQ(eCode, 0);
  EXPECT_EQ(drive, 0x0103);
  EXPECT_EQ(path, std::string("wildcat\0", 8) + std::string(59, ' '));

  // At the root of the drive the directory is an empty string, so one NUL is written and the other
  // 66 blanks stay.
  fs.setWorkingDirectory("/bbs");
  path.assign(67, ' ');
  drive = 0;
  services.directoryService(1, drive, path, eCode);
  EXPECT_EQ(path, std::string(1, '\0') + std::string(66, ' '));

  // A field of length zero skips the directory lookup, yet the drive is still reported.
  std::string none;
  drive = 0;
  services.directoryService(1, drive, none, eCode);
  EXPECT_EQ(eCode, 0);
  EXPECT_EQ(drive, 3);
  EXPECT_TRUE(none.empty());

  // A directory that does not fit the field with its NUL is not written at all.
  const std::string deep = "/bbs/" + std::string(67, 'D');
  // The name has 67 characters and needs 68 with its NUL. A field of 67 gives 259 and stays blank,
  // though the drive is still set; a field of 68 is filled exactly.
  fs.addDirectory(deep);
  fs.setWorkingDirectory(deep);
  path.assign(67, ' ');
  drive = 0;
  services.directoryService(1, drive, path, eCode);
  EXPECT_EQ(eCode, 259);
  EXPECT_EQ(drive, 3);
  EXPECT_EQ(path, std::string(67, ' '));
  path.assign(68, ' ');
  services.directoryService(1, drive, path, eCode);
  EXPECT_EQ(eCode, 0);
  EXPECT_EQ(path, std::string(67, 'D') + '\0');
}

// Runs pathSearch over PATH values with a blank 67-byte field and checks both the bytes written
// and those left alone. The entry must come back in the spelling PATH uses, including its case and
// any trailing backslash.
TEST_F(FileServicesTest, PathSearchWalksThePathAsWritten) {
  struct Case {
    const char* name;
    // Tells an unset PATH from one that is set but empty.
    std::optional<const char*> path;
    std::int16_t eCode;
    std::string result;  // the first bytes of the field
  };
  const std::string blank(67, ' ');
  // In "C:\DOS;;C:\UTIL" the empty entry ends the walk, so UTIL is not reached and the result is
  // 258. A leading semicolon ends it before the first directory. A match in the current directory
  // writes a single NUL, whatever PATH holds.
  const Case cases[] = {
      {"MAKEWILD.DAT", "C:\\DOS", 0, std::string(1, '\0') + std::string(66, ' ')},
      {"CONFDESC.DAT", "C:\\DOS;C:\\UTIL\\", 0, std::string("C:\\UTIL\\\0", 9)},
      {"CONFDESC.DAT", "c:\\dos;c:\\util", 0, std::string("c:\\util\0", 8)},
      {"CONFDESC.DAT", "C:\\NONE;\\UTIL", 0, std::string("\\UTIL\0", 6)},
      {"CONFDESC.DAT", "C:\\DOS;;C:\\UTIL", 258, blank},
      {"CONFDESC.DAT", ";C:\\UTIL", 258, blank},
      {"CONFDESC.DAT", "", 258, blank},
      {"CONFDESC.DAT", std::nullopt, 258, blank},
      {"ROOT.DAT", "C:\\", 0, std::string("C:\\\0", 4)},
      {"COMMAND.COM", "C:\\UTIL;C:\\DOS", 0, std::string("C:\\DOS\0", 7)},
      // Directories are no files to the search attribute 0.
      {"AREALIST.TOP", "C:\\WILDCAT", 258, blank},
      {"DOS", "C:\\", 258, blank},
  };
  for (const Case& row : cases) {
    if (row.path.has_value()) {
      fs.setEnvironment("PATH", *row.path);
    } else {
      fs.unsetEnvironment("PATH");
    }
    std::string field = blank;
    std::int16_t eCode = -1;
    services.pathSearch(nul(row.name), 0, field, eCode);
    EXPECT_EQ(eCode, row.eCode) << row.name << " on " << row.path.value_or("(none)");
    EXPECT_EQ(field.size(), 67u);
    EXPECT_EQ(field.substr(0, row.result.size()), row.result)
        << row.name << " on " << row.path.value_or("(none)");
    // Bytes after the written entry and its NUL must still be blank.
    EXPECT_EQ(field.substr(row.result.size()), blank.substr(row.result.size()));
  }
}

TEST_F(FileServicesTest, PathSearchWithAnEmptyNameProbesNothing) {
  fs.setEnvironment("PATH", "C:\\UTIL");
  std::string field(67, ' ');
  std::int16_t eCode = 0;
  long before = faults.calls();
  // The name is passed without its NUL on purpose: nul("") has one byte and would not count as
  // empty. The unchanged call total shows that the host was not asked at all.
  services.pathSearch("", 0, field, eCode);
  EXPECT_EQ(eCode, 258);
  EXPECT_EQ(faults.calls(), before);
}

TEST_F(FileServicesTest, PathSearchPassesOverAnEntryLongerThanItsField) {
  std::string longDirectory = "/bbs/" + std::string(70, 'L');
  fs.addFile(longDirectory + "/X.DAT", "");
  // The entry has 73 characters, 3 for "C:\" and 70 for the name. With its NUL it needs 74 bytes,
  // so a field of 67 passes it over and one of 74 takes it.
  std::string entry = "C:\\" + std::string(70, 'L');
  fs.setEnvironment("PATH", entry);
  std::string field(67, ' ');
  std::int16_t eCode = 0;
  services.pathSearch(nul("X.DAT"), 0, field, eCode);
  EXPECT_EQ(eCode, 258);
  EXPECT_EQ(field, std::string(67, ' '));
  field.assign(entry.size() + 1, ' ');
  services.pathSearch(nul("X.DAT"), 0, field, eCode);
  EXPECT_EQ(eCode, 0);
  EXPECT_EQ(field, entry + '\0');
}

// Each failing open must leave the caller's handle at 77 and no host handle open.
TEST_F(FileServicesTest, OpenFailuresGiveTheirCodesAndKeepTheHandle) {
  struct Case {
    const char* name;
    std::int16_t mode;
    std::int16_t eCode;
  };
  // Mode 64 asks for reading alone, and the directory is still refused with 261. Mode 3 has no
  // valid access value, giving 256 + 12 = 268 before the name is resolved. A file used as a
  // directory gives 259, a missing file 258.
  const Case cases[] = {
      {"NOTHERE.DAT", 66, 258},     {"C:\\NONE\\X.DAT", 66, 259}, {"READONLY.DAT", 66, 261},
      {"READONLY.DAT", 2, 261},     {"AREALIST.TOP", 66, 261},    {"AREALIST.TOP", 64, 261},
      {"MAKEWILD.DAT\\X", 66, 259}, {"MAKEWILD.DAT", 3, 268},
  };
  for (const Case& row : cases) {
    std::int16_t handle = 77;
    std::int16_t eCode = 0;
    services.fileOpen(kOpenExisting, nul(row.name), row.mode, 0, handle, eCode);
    EXPECT_EQ(eCode, row.eCode) << row.name << " mode " << row.mode;
    EXPECT_EQ(handle, 77) << row.name;
  }
  EXPECT_EQ(fs.openHandles(), 0);
}

// Mode 64 is 0x40, access 0 for reading, so the read-only file opens. Mode 0x41 is access 1 for
// writing, so a read through that handle is refused by the host with error 6, even though the
// handle is open.
TEST_F(FileServicesTest, AccessBitsChooseTheHostIntent) {
  std::int16_t readOnly = open("READONLY.DAT", 64);
  EXPECT_GE(readOnly, 5);
  std::string buffer(1, ' ');
  std::int16_t count = 1;
  std::int16_t eCode = -1;
  services.fileReadWrite(readOnly, kReadFunction, 0, buffer, count, eCode);
  EXPECT_EQ(eCode, 0);
  EXPECT_EQ(buffer, "r");
  std::int16_t writeOnly = open("MAKEWILD.DAT", 0x41);
  services.fileReadWrite(writeOnly, kReadFunction, 0, buffer, count, eCode);
  EXPECT_EQ(eCode, 256 + 6);
  EXPECT_NE(readOnly, writeOnly);
  // Reading is the one transfer there is: a write is refused as an invalid function,
  // and nothing is written.
  buffer = "w";
  services.fileReadWrite(writeOnly, 1, 0, buffer, count, eCode);
  EXPECT_EQ(eCode, 257);
  EXPECT_EQ(fs.contents("/bbs/wildcat/MAKEWILD.DAT"), std::string(900, 'm'));
}

// Offset 0 means no seek, so reads continue from the current position, and fileSizeRewind is the
// way back to the start.
TEST_F(FileServicesTest, ReadsContinueWhereTheLastTransferEnded) {
  std::int16_t handle = open("MAKEWILD.DAT");
  std::int32_t size = 0;
  std::int16_t eCode = -1;
  std::string buffer(600, ' ');
  // This read moves the position to 500 first. Without the rewind that follows, the first step
  // would get 400 bytes instead of 600.
  std::int16_t count = 500;
  services.fileReadWrite(handle, kReadFunction, 0, buffer, count, eCode);
  ASSERT_EQ(count, 500);
  services.fileSizeRewind(handle, size, eCode);
  EXPECT_EQ(eCode, 0);
  EXPECT_EQ(size, 900);

  // One read: the offset passed, the bytes asked for and the bytes expected. Offset 800 leaves 100
  // bytes before the end at 900, so the read after it gets 0, which is a success and not an error.
  struct Step {
    std::int32_t offset;
    std::int16_t asked;
    std::int16_t got;
  };
  // From the rewind: 600, then offset 0 continues at 600 with 300 left, then the end.
  const Step steps[] = {{0, 600, 600}, {0, 600, 300}, {0, 600, 0}, {800, 600, 100}, {0, 10, 0}};
  for (const Step& step : steps) {
    count = step.asked;
    services.fileReadWrite(handle, kReadFunction, step.offset, buffer, count, eCode);
    EXPECT_EQ(eCode, 0);
    EXPECT_EQ(count, step.got) << "offset " << step.offset;
  }
}

// An empty name makes fileOpen close the handle whatever the function number is. The variable
// keeps its old number, so closing again fails: 256 + 6 = 262 through fileOpen, but the bare 6
// through fileClose.
TEST_F(FileServicesTest, CloseThroughOpenAndFileClose) {
  std::int16_t handle = open("MAKEWILD.DAT");
  std::int16_t eCode = -1;
  services.fileOpen(0, "", 0, 0, handle, eCode);
  EXPECT_EQ(eCode, 0);
  EXPECT_NE(handle, 0);
  services.fileOpen(0, "", 0, 0, handle, eCode);
  EXPECT_EQ(eCode, 262);
  services.fileClose(handle, eCode);
  EXPECT_EQ(eCode, 6);
  handle = open("MAKEWILD.DAT");
  services.fileClose(handle, eCode);
  EXPECT_EQ(eCode, 0);
  EXPECT_EQ(fs.openHandles(), 0);
}

TEST_F(FileServicesTest, HostFailuresBecomeGuardedCodes) {
  struct Case {
    FileCall call;
    HostError error;
    std::int16_t eCode;
  };
  // Each code is 256 plus the DOS error, as in 256 + 32 = 288 for a busy file. A missing working
  // directory gives 259 and not the 258 of a missing file.
  const Case opens[] = {
      {FileCall::kOpen, HostError::kAccessDenied, 261},
      {FileCall::kOpen, HostError::kTooManyOpenFiles, 260},
      {FileCall::kOpen, HostError::kNoDevice, 271},
      {FileCall::kOpen, HostError::kBusy, 288},
      {FileCall::kOpen, HostError::kIoError, 287},
      {FileCall::kWorkingDirectory, HostError::kNotFound, 259},
  };
  for (const Case& row : opens) {
    faults.clearFaults();
    faults.failOperation(row.call, row.error, 1, true);
    std::int16_t handle = 0;
    std::int16_t eCode = 0;
    services.fileOpen(kOpenExisting, nul("MAKEWILD.DAT"), 66, 0, handle, eCode);
    EXPECT_EQ(eCode, row.eCode) << hostErrorName(row.error);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(fs.openHandles(), 0);
  }
  // The last fault would otherwise persist and make the helper's open fail.
  faults.clearFaults();

  std::int16_t handle = open("MAKEWILD.DAT");
  // The size is assigned between the size call and the seek. A failed size call therefore leaves
  // -5, while a failed seek still delivers 900 along with the error.
  std::int32_t size = -5;
  std::int16_t eCode = 0;
  faults.failOperation(FileCall::kSize, HostError::kIoError, faults.callsOf(FileCall::kSize) + 1);
  services.fileSizeRewind(handle, size, eCode);
  EXPECT_EQ(eCode, 287);
  EXPECT_EQ(size, -5);
  faults.failOperation(FileCall::kSeek, HostError::kIoError, faults.callsOf(FileCall::kSeek) + 1);
  services.fileSizeRewind(handle, size, eCode);
  EXPECT_EQ(eCode, 287);
  EXPECT_EQ(size, 900);

  std::string buffer(600, ' ');
  // The count is rewritten after a complete transfer, so a host error leaves it at 600 and it must
  // not be taken as the number of bytes read.
  std::int16_t count = 600;
  faults.failOperation(FileCall::kRead, HostError::kIoError, faults.callsOf(FileCall::kRead) + 1);
  services.fileReadWrite(handle, kReadFunction, 0, buffer, count, eCode);
  EXPECT_EQ(eCode, 287);
  EXPECT_EQ(count, 600);
  faults.failOperation(FileCall::kSeek, HostError::kInvalidArgument,
                       faults.callsOf(FileCall::kSeek) + 1);
  // The offset must be nonzero here, since offset 0 makes no seek and would not meet the fault.
  services.fileReadWrite(handle, kReadFunction, 10, buffer, count, eCode);
  EXPECT_EQ(eCode, 268);
  EXPECT_EQ(count, 600);

  // A failed close still drops the handle from the table, so it cannot be closed a second time.
  // The code is the bare 31, where the guarded calls give 287.
  faults.failOperation(FileCall::kClose, HostError::kIoError, faults.callsOf(FileCall::kClose) + 1);
  services.fileClose(handle, eCode);
  EXPECT_EQ(eCode, 31);
  EXPECT_EQ(fs.openHandles(), 0);
}

// The length check comes before the handle lookup and the read, so 11 bytes into a buffer of 10
// throws and does not return a code.
TEST_F(FileServicesTest, ATransferLongerThanItsBufferIsAMisuse) {
  std::int16_t handle = open("MAKEWILD.DAT");
  std::string buffer(10, ' ');
  std::int16_t count = 11;
  std::int16_t eCode = 0;
  try {
    services.fileReadWrite(handle, kReadFunction, 0, buffer, count, eCode);
    FAIL() << "no failure";
  } catch (const UnexpectedFailure& failure) {
    EXPECT_EQ(failure.errorNumber(), kErrorMisuse);
  }
}

// Opening one file twice gives two separate host handles, and both must be closed. The fixture's
// destructor calls closeAll again, which then finds an empty table.
TEST_F(FileServicesTest, CloseAllClosesEveryHandle) {
  open("MAKEWILD.DAT");
  open("MAKEWILD.DAT");
  EXPECT_EQ(fs.openHandles(), 2);
  services.closeAll();
  EXPECT_EQ(fs.openHandles(), 0);
}

// The same services on the real host, in a temporary drive C.
class RealFileServicesTest : public ::testing::Test {
 protected:
  // The seed and the test name keep the directories of different tests apart. Any leftover with
  // the same name is removed first, because an extra entry would change the match counts.
  void SetUp() override {
    root =
        std::filesystem::temp_directory_path() /
        ("arealist-services-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "Wildcat" / "Sub");
    std::ofstream(root / "Wildcat" / "makewild.dat", std::ios::binary) << std::string(1000, 'x');
    setenv("AREALIST_DRIVE_C", root.c_str(), 1);
  }
  // The variable belongs to the whole process, so it is unset here to keep it from reaching later
  // tests.
  void TearDown() override {
    unsetenv("AREALIST_DRIVE_C");
    std::filesystem::remove_all(root);
  }
  std::filesystem::path root;
  PosixFileSystem host;
  FileServices services{host};
};

TEST_F(RealFileServicesTest, OpensReadsAndMatchesMixedCaseNames) {
  std::int16_t count = 0;
  services.fileMatchCount(nul("C:\\WILDCAT\\MAKEWILD.DAT"), count);
  EXPECT_EQ(count, 1);
  services.fileMatchCount(nul("C:\\WILDCAT\\*.*"), count);
  // The two entries are makewild.dat and the directory Sub.
  EXPECT_EQ(count, 2);
  std::int16_t handle = 0;
  std::int16_t eCode = -1;
  services.fileOpen(kOpenExisting, nul("C:\\wildcat\\MAKEWILD.DAT"), 66, 0, handle, eCode);
  ASSERT_EQ(eCode, 0);
  std::int32_t size = 0;
  services.fileSizeRewind(handle, size, eCode);
  EXPECT_EQ(size, 1000);
  std::string buffer(600, ' ');
  count = 600;
  // Starting at 600 in a file of 1000 bytes leaves 400, so the count comes back smaller than the
  // 600 asked for.
  services.fileReadWrite(handle, kReadFunction, 600, buffer, count, eCode);
  EXPECT_EQ(count, 400);
  services.fileClose(handle, eCode);
  EXPECT_EQ(eCode, 0);
  // POSIX itself lets a directory be opened for reading, so the host layer has to refuse it to
  // give the DOS result 261.
  services.fileOpen(kOpenExisting, nul("C:\\WILDCAT\\SUB"), 64, 0, handle, eCode);
  EXPECT_EQ(eCode, 261);
}

TEST_F(RealFileServicesTest, MatchCountInADirectoryWithoutReadPermissionIsAFailure) {
  // Permission bits do not restrain root, so the listing would succeed and the test would fail for
  // no fault in the services.
  if (geteuid() == 0) {
    GTEST_SKIP() << "root may read any directory";
  }
  std::filesystem::permissions(
      root / "Wildcat", std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec);
  std::int16_t count = -1;
  try {
    services.fileMatchCount(nul("C:\\WILDCAT\\MAKEWILD.DAT"), count);
    // FAIL would return from the test at once and skip restoring the permissions below.
    ADD_FAILURE() << "no failure";
  } catch (const UnexpectedFailure& failure) {
    EXPECT_EQ(failure.errorNumber(), kErrorPermissionDenied);
  }
  // The directory must be readable again, or TearDown could not list it to remove its contents.
  std::filesystem::permissions(root / "Wildcat", std::filesystem::perms::owner_all);
}

TEST_F(RealFileServicesTest, AReadOnlyFileCannotBeOpenedForReadAndWrite) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "root may write any file";
  }
  std::filesystem::permissions(root / "Wildcat" / "makewild.dat",
                               std::filesystem::perms::owner_read);
  std::int16_t handle = 0;
  std::int16_t eCode = -1;
  // Mode 66 asks for writing as well, which the owner_read permission denies; the result is 256 +
  // 5 = 261.
  services.fileOpen(kOpenExisting, nul("C:\\WILDCAT\\MAKEWILD.DAT"), 66, 0, handle, eCode);
  EXPECT_EQ(eCode, 261);
}

}  // namespace
}  // namespace arealist
