/*
 * Sets faults on a wrapper around a FakeFileSystem and checks which calls fail, what still reaches
 * the file system behind and what the wrapper logs. Each test makes its own pair, so call numbers
 * start at 1 in each. A chosen number counts the calls made earlier in the same test, failed ones
 * included.
 */
#include "testing/fault_injecting_file_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/fake_host_files.h"

namespace arealist::testing {
namespace {

TEST(FaultInjectingFileSystem, FailsTheNthCallOnceOrFromThenOn) {
  FakeFileSystem fs;
  fs.addFile("/f", "x");
  FaultInjectingFileSystem faults(fs);
  faults.failCall(2, HostError::kIoError);
  EXPECT_TRUE(faults.lookUp("/f").ok());
  EXPECT_EQ(faults.lookUp("/f").error, HostError::kIoError);
  EXPECT_TRUE(faults.lookUp("/f").ok());
  faults.clearFaults();
  // Three calls are already made, so the next is call 4 and passes; calls 5 and 6 fail although
  // they are of different kinds.
  faults.failFromCall(5, HostError::kDiskFull);
  EXPECT_TRUE(faults.lookUp("/f").ok());
  EXPECT_EQ(faults.lookUp("/f").error, HostError::kDiskFull);
  EXPECT_EQ(faults.workingDirectory().error, HostError::kDiskFull);
  EXPECT_EQ(faults.calls(), 6);
  // Three look-ups before clearFaults and two after it; the sixth call was for the working
  // directory.
  EXPECT_EQ(faults.callsOf(FileCall::kLookUp), 5);
}

TEST(FaultInjectingFileSystem, FailsTheNthCallOfAChosenKind) {
  FakeFileSystem fs;
  FaultInjectingFileSystem faults(fs);
  auto handle = faults.beginReplacement("/f");
  // The beginReplacement before it is of another kind and does not count, so the second write is
  // the one of "b".
  faults.failOperation(FileCall::kWrite, HostError::kDiskFull, 2);
  EXPECT_TRUE(faults.write(handle.value, "a", 1).ok());
  EXPECT_EQ(faults.write(handle.value, "b", 1).error, HostError::kDiskFull);
  EXPECT_TRUE(faults.write(handle.value, "c", 1).ok());
  EXPECT_TRUE(faults.commitReplacement(handle.value).ok());
  // The failed "b" never reached the file, and the writes around it did.
  EXPECT_EQ(fs.contents("/f"), "ac");
  faults.failOperation(FileCall::kListDirectory, HostError::kIoError, 1, true);
  EXPECT_EQ(faults.listDirectory("/").error, HostError::kIoError);
  EXPECT_EQ(faults.listDirectory("/").error, HostError::kIoError);
}

TEST(FaultInjectingFileSystem, FailsEveryCallOfAKindOnOnePath) {
  FakeFileSystem fs;
  fs.addFile("/d/bad", "x");
  fs.addFile("/d/good", "y");
  FaultInjectingFileSystem faults(fs);
  faults.failOperationOn(FileCall::kRead, "/d/bad", HostError::kIoError);
  char byte;
  // The second pass gets its handles from new opens, which shows that the fault follows the path
  // and not a handle.
  for (int pass = 0; pass < 2; ++pass) {
    FileHandle bad = faults.open("/d/bad", FileAccess::kRead, FileSharing::kDenyNone).value;
    FileHandle good = faults.open("/d/good", FileAccess::kRead, FileSharing::kDenyNone).value;
    EXPECT_EQ(faults.read(bad, &byte, 1).error, HostError::kIoError);
    EXPECT_EQ(faults.read(bad, &byte, 1).error, HostError::kIoError);
    EXPECT_TRUE(faults.read(good, &byte, 1).ok());
    faults.close(bad);
    faults.close(good);
  }
  // The fault is on reads only, so another kind of call on the same path passes.
  EXPECT_TRUE(faults.lookUp("/d/bad").ok());
}

// A failed close still closes and a failed commit abandons: nothing is left open in
// the file system behind, and the target of the commit is as it was.
TEST(FaultInjectingFileSystem, AFailedCallThatEndsAHandleStillEndsIt) {
  FakeFileSystem fs;
  fs.addFile("/d/list", "old");
  FaultInjectingFileSystem faults(fs);
  faults.failOperation(FileCall::kClose, HostError::kIoError);
  faults.failOperation(FileCall::kCommitReplacement, HostError::kDiskFull);
  auto reading = faults.open("/d/list", FileAccess::kRead, FileSharing::kDenyNone);
  auto replacing = faults.beginReplacement("/d/list");
  faults.write(replacing.value, "new", 3);
  EXPECT_EQ(faults.openHandles(), 2);
  EXPECT_EQ(faults.close(reading.value).error, HostError::kIoError);
  EXPECT_EQ(faults.commitReplacement(replacing.value).error, HostError::kDiskFull);
  // Asked of the file system behind as well as of the wrapper, since the wrapper's own list could
  // be empty while a handle was still open there.
  EXPECT_EQ(fs.openHandles(), 0);
  EXPECT_EQ(faults.openHandles(), 0);
  EXPECT_EQ(fs.contents("/d/list"), "old");
}

TEST(FaultInjectingFileSystem, LogsEachCallWithItsPathAndFaultAndListsOpenHandles) {
  FakeFileSystem fs;
  fs.addFile("/d/f", "x");
  FaultInjectingFileSystem faults(fs);
  // Call 3 is the look-up, after the open and the read.
  faults.failCall(3, HostError::kIoError);
  FileHandle handle = faults.open("/d/f", FileAccess::kRead, FileSharing::kDenyNone).value;
  char byte;
  EXPECT_TRUE(faults.read(handle, &byte, 1).ok());
  EXPECT_EQ(faults.lookUp("/d/g").error, HostError::kIoError);
  EXPECT_EQ(faults.openHandlePaths(), std::vector<std::string>{"/d/f"});
  EXPECT_TRUE(faults.close(handle).ok());
  EXPECT_TRUE(faults.openHandlePaths().empty());

  const auto& log = faults.callLog();
  // Stops the test on a wrong length, because the lines below index the log up to entry 3.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].call, FileCall::kOpen);
  EXPECT_EQ(log[0].subject, "/d/f");
  EXPECT_EQ(log[1].call, FileCall::kRead);
  EXPECT_EQ(log[1].subject, "/d/f");  // a handle's call names the path it was opened by
  EXPECT_EQ(log[2].call, FileCall::kLookUp);
  EXPECT_EQ(log[2].error, HostError::kIoError);
  EXPECT_EQ(log[3].call, FileCall::kClose);
  EXPECT_EQ(log[3].error, HostError::kNone);
}

}  // namespace
}  // namespace arealist::testing
