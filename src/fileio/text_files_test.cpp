#include "fileio/text_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "base/failures.h"
#include "host/posix/host_files_posix.h"
#include "testing/board_fixture.h"
#include "testing/fake_host_files.h"
#include "testing/fault_injecting_file_system.h"

namespace arealist {
namespace {

using testing::FileCall;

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
  // Nothing is open and no replacement is in progress.
  void expectClean() { EXPECT_EQ(fs.openHandles(), 0); }
  testing::FakeFileSystem fs;
  testing::FaultInjectingFileSystem faults{fs};
  TextFiles files{faults};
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

// The lines of `name` read in pieces of at most `most` bytes, each piece checked
// against the bound.
std::vector<std::string> readLinesInPieces(TextFiles& files, const std::string& name,
                                           std::size_t most) {
  TextInput& input = files.openInput(name);
  std::vector<std::string> lines;
  while (!input.atEnd()) {
    std::string line;
    for (;;) {
      LinePiece piece = input.readPiece(most);
      EXPECT_LE(piece.text.size(), most);
      line.append(piece.text);
      if (piece.endsLine) {
        break;
      }
      EXPECT_FALSE(piece.text.empty()) << "a piece that neither holds a byte nor ends the line";
    }
    lines.push_back(line);
  }
  files.closeInput(input);
  return lines;
}

// A line read in pieces is the line read whole, whatever the pieces' size, line ends
// across pieces and across the read buffer included.
TEST_F(TextFilesTest, PiecesOfBoundedSizeMakeTheSameLines) {
  const std::string bytes[] = {
      "",
      "one\r\ntwo\r\n",
      "one\rtwo\r",
      "a\n\rb",
      "a\r\r\nb",
      "kept\x1A"
      "after",
      "x\r\n\x1A\r\n",
      std::string(65535, 'a') + "\r\n" + std::string(100000, 'b') + "\n" + "tail",
      std::string(65535, 'c') + "\r",
      std::string(200000, 'd'),
  };
  for (const std::string& file : bytes) {
    fs.addFile("/bbs/wc/AREALIST.TOP", file);
    std::vector<std::string> whole = readLines(files, "AREALIST.TOP");
    for (std::size_t most : {1u, 2u, 3u, 4096u, 70000u}) {
      EXPECT_EQ(readLinesInPieces(files, "AREALIST.TOP", most), whole)
          << "pieces of " << most << " in " << file.size() << " bytes";
    }
  }
  EXPECT_EQ(fs.openHandles(), 0);
}

// A line no longer than the bound is read whole; a longer one is read no further
// than one byte past the bound (the rest of the file stays unread).
TEST_F(TextFilesTest, ABoundedLineIsReadNoFurtherThanItsBound) {
  fs.addFile("/bbs/wc/AREALIST.CFG", "12345\r\n" + std::string(1000000, 'x') + "\r\nlast");
  std::string line;
  TextInput& tight = files.openInput("AREALIST.CFG");
  EXPECT_FALSE(tight.readLine(line, 4));
  EXPECT_EQ(line, "12345");
  files.closeInput(tight);

  TextInput& input = files.openInput("AREALIST.CFG");
  EXPECT_TRUE(input.readLine(line, 5));
  EXPECT_EQ(line, "12345");
  EXPECT_FALSE(input.readLine(line, 100));
  EXPECT_EQ(line, std::string(101, 'x'));
  EXPECT_EQ(faults.callsOf(FileCall::kRead), 2);
  files.closeInput(input);
}

TEST_F(TextFilesTest, LongLinesAndLineEndsAcrossTheReadBuffer) {
  // A CR as the last byte of one 64 KB read and its LF as the first of the next is
  // one line end.
  std::string first(65535, 'a');
  std::string second(100000, 'b');
  fs.addFile("/bbs/wc/BIG.TXT", first + "\r\n" + second + "\n" + "tail");
  EXPECT_EQ(readLines(files, "big.txt"), (std::vector<std::string>{first, second, "tail"}));
  EXPECT_GE(faults.callsOf(FileCall::kRead), 3);
}

TEST_F(TextFilesTest, OpenAndReadFailuresCarryTheirErrorNumbers) {
  fs.addFile("/bbs/wc/LOCKED.CFG", "x", 0);
  fs.addDirectory("/bbs/wc/DIR.CFG");
  fs.addFile("/bbs/wc/AREALIST.CFG", "line\r\n");
  struct Case {
    const char* name;
    std::optional<FileCall> call;
    HostError error;
    std::int16_t errorNumber;
  };
  const Case cases[] = {
      {"DIR.CFG", std::nullopt, HostError::kNone, kErrorPathFileAccess},
      {"LOCKED.CFG", std::nullopt, HostError::kNone, kErrorPermissionDenied},
      {"C:\\NONE\\AREALIST.CFG", std::nullopt, HostError::kNone, kErrorPathNotFound},
      {"AREALIST.CFG\\X", std::nullopt, HostError::kNone, kErrorPathNotFound},
      {"GONE.TOP", std::nullopt, HostError::kNone, kErrorFileNotFound},
      {"AREALIST.CFG", FileCall::kOpen, HostError::kTooManyOpenFiles, kErrorTooManyFiles},
      {"AREALIST.CFG", FileCall::kRead, HostError::kIoError, kErrorDeviceIo},
      {"AREALIST.CFG", FileCall::kClose, HostError::kIoError, kErrorDeviceIo},
  };
  for (const Case& row : cases) {
    faults.clearFaults();
    if (row.call.has_value()) {
      faults.failOperation(*row.call, row.error, faults.callsOf(*row.call) + 1);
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

// A finished output is on its way to the disk but not yet in place: it waits, with
// those finished after it, to be put in place in the order they were finished, and
// takes no more writes. The next output is written meanwhile.
TEST_F(TextFilesTest, FinishedOutputsArePutInPlaceInTheOrderTheyWereFinished) {
  fs.addFile("/bbs/wc/ONE.BBS", "old one", 0640);
  TextOutput& one = files.createOutput("ONE.BBS");
  one.writeLine("new one");
  files.finishOutput(one);
  EXPECT_EQ(failureOf([&] { one.write("late"); }), kErrorMisuse);
  TextOutput& two = files.createOutput("TWO.BBS");
  two.writeLine("new two");
  files.finishOutput(two);
  TextOutput& three = files.createOutput("THREE.BBS");
  three.writeLine("unfinished");
  EXPECT_EQ(files.finishedOutputs(), 2u);
  EXPECT_EQ(fs.contents("/bbs/wc/ONE.BBS"), "old one");
  EXPECT_FALSE(fs.exists("/bbs/wc/TWO.BBS"));

  // Giving up the one being written leaves those finished waiting.
  files.abandonUnfinished();
  EXPECT_EQ(files.finishedOutputs(), 2u);
  files.commitFinished();
  EXPECT_EQ(fs.contents("/bbs/wc/ONE.BBS"), "new one\r\n");
  EXPECT_EQ(fs.info("/bbs/wc/ONE.BBS")->mode, 0640u);
  EXPECT_FALSE(fs.exists("/bbs/wc/TWO.BBS"));
  files.commitFinished();
  EXPECT_EQ(fs.contents("/bbs/wc/TWO.BBS"), "new two\r\n");
  EXPECT_FALSE(fs.exists("/bbs/wc/THREE.BBS"));
  EXPECT_EQ(files.finishedOutputs(), 0u);
  EXPECT_EQ(failureOf([&] { files.commitFinished(); }), kErrorMisuse);
  expectClean();

  // Each output's write-back was started as its writing ended, before the next began.
  std::vector<std::string> order;
  for (const testing::FaultInjectingFileSystem::CallRecord& record : faults.callLog()) {
    if (record.call == FileCall::kBeginReplacement || record.call == FileCall::kFinishReplacement ||
        record.call == FileCall::kCommitReplacement) {
      order.push_back(std::string(testing::fileCallName(record.call)) + " " + record.subject);
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{
                       "beginReplacement /bbs/wc/ONE.BBS", "finishReplacement /bbs/wc/ONE.BBS",
                       "beginReplacement /bbs/wc/TWO.BBS", "finishReplacement /bbs/wc/TWO.BBS",
                       "beginReplacement /bbs/wc/THREE.BBS", "commitReplacement /bbs/wc/ONE.BBS",
                       "commitReplacement /bbs/wc/TWO.BBS"}));
}

// An output that cannot be put in place leaves its old file, and so do those finished
// after it: they are given up, never put in place before it.
TEST_F(TextFilesTest, AFailedPutInPlaceGivesUpTheOutputsFinishedAfterIt) {
  fs.addFile("/bbs/wc/ONE.BBS", "old one");
  fs.addFile("/bbs/wc/TWO.BBS", "old two");
  for (const char* name : {"ONE.BBS", "TWO.BBS", "THREE.BBS"}) {
    TextOutput& out = files.createOutput(name);
    out.writeLine(name);
    files.finishOutput(out);
  }
  faults.failOperation(FileCall::kCommitReplacement, HostError::kIoError);
  EXPECT_EQ(failureOf([&] { files.commitFinished(); }), kErrorDeviceIo);
  EXPECT_EQ(files.finishedOutputs(), 0u);
  EXPECT_EQ(fs.contents("/bbs/wc/ONE.BBS"), "old one");
  EXPECT_EQ(fs.contents("/bbs/wc/TWO.BBS"), "old two");
  EXPECT_FALSE(fs.exists("/bbs/wc/THREE.BBS"));
  expectClean();
  // Nothing was put in place: there is no folder to flush.
  files.flushFolders();
  EXPECT_EQ(fs.folderFlushes(), 0);
}

// The folders of the committed outputs are flushed by one host call after the last
// commit, and not again until another output is committed; an output not committed
// asks for no flush.
TEST_F(TextFilesTest, TheFoldersOfCommittedOutputsAreFlushedOnce) {
  files.flushFolders();
  EXPECT_EQ(fs.folderFlushes(), 0);
  files.commitOutput(files.createOutput("ONE.BBS"));
  files.commitOutput(files.createOutput("TWO.BBS"));
  files.createOutput("UNFINISHED.BBS");
  files.flushFolders();
  EXPECT_EQ(fs.folderFlushes(), 1);
  files.flushFolders();
  EXPECT_EQ(fs.folderFlushes(), 1);
  files.closeAll();
  expectClean();
}

// A flush that fails is the failure of the folder that failed, with the host's error:
// named by a display file put in place in it, with the folder's host path, and saying
// that the display files are already the new ones.
TEST_F(TextFilesTest, AFailedFolderFlushIsTheFailureOfThatFolder) {
  struct Case {
    HostError error;
    std::int16_t errorNumber;
  } cases[] = {
      {HostError::kIoError, kErrorDeviceIo},
      {HostError::kDiskFull, kErrorDiskFull},
      {HostError::kTooManyOpenFiles, kErrorTooManyFiles},
  };
  fs.addDirectory("/bbs/disp");
  for (const Case& c : cases) {
    files.commitOutput(files.createOutput("C:\\DISP\\LIST.BBS"));
    files.commitOutput(files.createOutput("LIST.TXT"));
    faults.failOperation(FileCall::kFlushReplacedFolders, c.error,
                         faults.callsOf(FileCall::kFlushReplacedFolders) + 1);
    std::optional<FileFailure> failed;
    try {
      files.flushFolders();
    } catch (const UnexpectedFailure& failure) {
      EXPECT_EQ(failure.errorNumber(), c.errorNumber);
      failed = failure.file();
    }
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->operation, "flush to the disk the folder of");
    EXPECT_EQ(failed->dosName, "C:\\DISP\\LIST.BBS");
    EXPECT_EQ(failed->hostPath, "/bbs/disp");
    EXPECT_NE(failed->note.find("already the new ones"), std::string::npos) << failed->note;
    faults.clearFaults();
    // Flushed or failed, the folders are not flushed again for the same files.
    EXPECT_EQ(failureOf([&] { files.flushFolders(); }), 0);
    expectClean();
  }
}

// The header files are kept unwritten by name too: no display file takes the place
// of one, whatever name leads to it, nor is made under the name of one that is not
// there yet, in the folder where the run would read it. Elsewhere the names are free.
TEST_F(TextFilesTest, AHeaderFileIsNeverAnOutputNorMadeUnderItsName) {
  fs.addFile("/bbs/wc/AREALIST.TOP", "top");
  fs.addFile("/bbs/wc/arealist.l", "local");
  fs.addSecondName("/bbs/disp/TOP.BBS", "/bbs/wc/AREALIST.TOP");
  files.keepNameUnwritten("AREALIST.TOP");
  files.keepNameUnwritten("AREALIST.L");
  files.keepNameUnwritten("AREALIST.Q");
  for (const char* name : {"AREALIST.TOP", "C:\\WC\\AREALIST.L", "C:\\DISP\\TOP.BBS",
                           "C:\\DISP\\..\\WC\\arealist.q", "areaList.Q"}) {
    EXPECT_EQ(failureOf([&] { files.createOutput(name); }), kErrorPermissionDenied) << name;
  }
  EXPECT_EQ(faults.callsOf(FileCall::kBeginReplacement), 0);
  EXPECT_EQ(fs.contents("/bbs/wc/AREALIST.TOP"), "top");
  TextOutput& out = files.createOutput("C:\\DISP\\AREALIST.Q");
  files.commitOutput(out);
  EXPECT_TRUE(fs.exists("/bbs/disp/AREALIST.Q"));
  EXPECT_FALSE(fs.exists("/bbs/wc/AREALIST.Q"));
  expectClean();
}

// Whether a display file not yet there would be made under a header's name in the
// header's folder cannot be told when either folder cannot be found again once its
// name resolved: the display file fails before it begins, with the host's error, or
// path not found when the folder is said not to be there.
TEST_F(TextFilesTest, ANewFileBesideHeadersFailsWhenItsFolderCannotBeJudged) {
  fs.addFile("/bbs/wc/AREALIST.TOP", "top");
  files.keepNameUnwritten("AREALIST.TOP");
  files.keepNameUnwritten("AREALIST.L");
  struct Case {
    const char* what;
    FileCall call;
    long nthFromNow;  // after the display file's name resolved
    HostError error;
    std::int16_t errorNumber;
  };
  const Case cases[] = {
      {"the display folder's listing", FileCall::kListDirectory, 3, HostError::kIoError,
       kErrorDeviceIo},
      {"the display folder's look", FileCall::kLookUp, 2, HostError::kNotFound, kErrorPathNotFound},
      {"the header folder's look", FileCall::kLookUp, 3, HostError::kNotFound, kErrorPathNotFound},
      {"the header folder's look", FileCall::kLookUp, 3, HostError::kIoError, kErrorDeviceIo},
  };
  for (const Case& c : cases) {
    faults.failOperation(c.call, c.error, faults.callsOf(c.call) + c.nthFromNow);
    EXPECT_EQ(failureOf([&] { files.createOutput("C:\\WC\\AREALIST.L"); }), c.errorNumber)
        << c.what;
    faults.clearFaults();
  }
  EXPECT_EQ(faults.callsOf(FileCall::kBeginReplacement), 0);
  EXPECT_FALSE(fs.exists("/bbs/wc/AREALIST.L"));
  expectClean();
}

TEST_F(TextFilesTest, AFailingWriteOrCommitLeavesTheOldFile) {
  struct Case {
    const char* what;
    FileCall call;
    long nth;
    HostError error;
    std::int16_t errorNumber;
  };
  const Case cases[] = {
      {"first write", FileCall::kWrite, 1, HostError::kDiskFull, kErrorDiskFull},
      {"third write", FileCall::kWrite, 3, HostError::kDiskFull, kErrorDiskFull},
      {"finish", FileCall::kFinishReplacement, 1, HostError::kIoError, kErrorDeviceIo},
      {"finish refused", FileCall::kFinishReplacement, 1, HostError::kAccessDenied,
       kErrorPermissionDenied},
      {"commit", FileCall::kCommitReplacement, 1, HostError::kIoError, kErrorDeviceIo},
      {"commit refused", FileCall::kCommitReplacement, 1, HostError::kAccessDenied,
       kErrorPermissionDenied},
  };
  for (const Case& row : cases) {
    testing::FakeFileSystem host;
    host.addFile("/d/CONFS.BBS", "old", 0640);
    host.setWorkingDirectory("/d");
    testing::FaultInjectingFileSystem faulty(host);
    TextFiles text(faulty);
    faulty.failOperation(row.call, row.error, row.nth);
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
  faults.failOperation(FileCall::kBeginReplacement, HostError::kDiskFull,
                       faults.callsOf(FileCall::kBeginReplacement) + 1);
  EXPECT_EQ(failureOf([&] { files.createOutput("NEW.BBS"); }), kErrorDiskFull);
  expectClean();
}

// A name with a character that DOS refuses in a file name is refused as DOS refuses
// it, path not found, before anything is written; so is a directory of such a name.
TEST_F(TextFilesTest, ANameDosRefusesIsPathNotFound) {
  for (const char* name : {"*.TXT", "LIST?.TXT", "C:\\WC\\A<B.TXT", "A>B", "A|B", "\"A\".TXT",
                           "LIST\x07.TXT", "C:\\W*\\LIST.TXT", "TAB\tNAME"}) {
    EXPECT_EQ(failureOf([&] { files.createOutput(name); }), kErrorPathNotFound) << name;
  }
  EXPECT_EQ(faults.callsOf(FileCall::kBeginReplacement), 0);
  EXPECT_EQ(fs.allPaths(), (std::vector<std::string>{"/", "/bbs", "/bbs/wc"}));
  expectClean();
}

// A file the run reads is never replaced, under whatever name the output gives it
// (another case, another path, a second name): access refused, before anything is
// written. Other files are written as ever, and so is one that takes the name of an
// input that has gone.
TEST_F(TextFilesTest, AnInputFileIsNeverAnOutput) {
  fs.setEnvironment("AREALIST_DRIVE_D", "/bbs");
  fs.addFile("/bbs/wc/CONFDESC.DAT", "records");
  fs.addFile("/bbs/wc/AREALIST.CFG", "configuration");
  fs.addSecondName("/bbs/disp/CONFLIST.TXT", "/bbs/wc/CONFDESC.DAT");
  files.keepUnwritten("CONFDESC.DAT");
  files.keepUnwritten("C:\\WC\\AREALIST.CFG");
  files.keepUnwritten("C:\\WC\\GONE.DAT");
  for (const char* name : {"confdesc.dat", "C:\\WC\\CONFDESC.DAT", "D:\\WC\\..\\WC\\AREALIST.CFG",
                           "C:\\DISP\\CONFLIST.TXT"}) {
    EXPECT_EQ(failureOf([&] { files.createOutput(name); }), kErrorPermissionDenied) << name;
  }
  EXPECT_EQ(faults.callsOf(FileCall::kBeginReplacement), 0);
  EXPECT_EQ(fs.contents("/bbs/wc/CONFDESC.DAT"), "records");
  EXPECT_EQ(fs.contents("/bbs/wc/AREALIST.CFG"), "configuration");
  for (const char* name : {"C:\\WC\\GONE.DAT", "C:\\DISP\\OTHER.TXT"}) {
    TextOutput& out = files.createOutput(name);
    out.writeLine("list");
    files.commitOutput(out);
  }
  EXPECT_EQ(fs.contents("/bbs/wc/GONE.DAT"), "list\r\n");
  EXPECT_EQ(fs.contents("/bbs/disp/OTHER.TXT"), "list\r\n");
  // Whether the output is an input cannot be told when a file cannot be looked at:
  // the output's own, or an input's, looked at by name where its folder cannot be
  // listed. That error ends the output before it begins.
  for (bool input : {false, true}) {
    if (input) {
      // After the output's name is resolved (its two folders): the working directory,
      // CONFDESC.DAT's.
      faults.failOperation(FileCall::kListDirectory, HostError::kAccessDenied,
                           faults.callsOf(FileCall::kListDirectory) + 3);
    }
    faults.failOperation(FileCall::kLookUp, HostError::kIoError,
                         faults.callsOf(FileCall::kLookUp) + (input ? 2 : 1));
    EXPECT_EQ(failureOf([&] { files.createOutput("C:\\DISP\\OTHER.TXT"); }), kErrorDeviceIo)
        << input;
    faults.clearFaults();
  }
  EXPECT_EQ(fs.contents("/bbs/disp/OTHER.TXT"), "list\r\n");
  expectClean();
}

TEST_F(TextFilesTest, CloseAllAbandonsOutputsAndClosesInputsWithoutThrowing) {
  fs.addFile("/bbs/wc/CONFS.BBS", "old");
  fs.addFile("/bbs/wc/AREALIST.TOP", "top\r\n");
  files.openInput("AREALIST.TOP");
  TextOutput& out = files.createOutput("CONFS.BBS");
  out.write("half");
  EXPECT_EQ(fs.openHandles(), 2);
  faults.failFromCall(faults.calls() + 1, HostError::kIoError);
  files.closeAll();
  faults.clearFaults();
  EXPECT_EQ(fs.contents("/bbs/wc/CONFS.BBS"), "old");
  expectClean();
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
    return testing::fixture::readFixtureFile(path).value_or("");
  }
  std::vector<std::string> entries() { return testing::fixture::entryNames(dir); }
  std::filesystem::path dir;
  PosixFileSystem host;
  TextFiles files{host};
};

TEST_F(RealTextFilesTest, ReplacesTheFileALinkNamesKeepingItsBits) {
  // A folder only its owner may write: the link in it is trusted.
  std::filesystem::permissions(dir, std::filesystem::perms(0755));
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
  // A folder the user may write in but not read is flushed all the same (the host
  // syncs its file system).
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

// A file beside the target that only looks like a new file of a display file is
// someone else's: it is left as it is.
TEST_F(RealTextFilesTest, AFileBesideTheTargetIsLeftAsItIs) {
  std::ofstream(dir / "TAKEN.BBS.arealist-1") << "someone else's";
  TextOutput& out = files.createOutput("C:\\TAKEN.BBS");
  files.commitOutput(out);
  EXPECT_EQ(slurp(dir / "TAKEN.BBS.arealist-1"), "someone else's");
  EXPECT_EQ(slurp(dir / "TAKEN.BBS"), "");
  EXPECT_EQ(entries(), (std::vector<std::string>{"TAKEN.BBS", "TAKEN.BBS.arealist-1"}));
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
