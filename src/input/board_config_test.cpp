/*
 * Tests the reading of the board configuration from the single length-prefixed string up to the
 * whole file. The first tests call the string reader and the access mode rule directly on values
 * built in memory. The later ones put a file into a ReaderRun, let readBoard open, read and close
 * it, and then look at the board, the handle and the counted host calls. A readBoard result of
 * nullopt means that the run met no failure; otherwise the result holds the ECode or the text it
 * ended with.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/failures.h"
#include "input/input_files.h"
#include "input/length_prefixed_text.h"
#include "testing/reader_harness.h"

namespace arealist {
namespace {

// A buffer of `size` blanks with `length` at 1-based `position`, followed by the
// characters 'a', 'b', 'c', ... up to the end.
std::string lengthPrefixed(std::size_t size, int position, unsigned length) {
  std::string buffer(size, ' ');
  // The position counts from 1 and the string index from 0, so position 65 puts the length at
  // index 64 and the first character at index 65.
  buffer[static_cast<std::size_t>(position - 1)] = static_cast<char>(length);
  for (std::size_t i = static_cast<std::size_t>(position); i < size; ++i) {
    buffer[i] = static_cast<char>('a' + (i - static_cast<std::size_t>(position)) % 26);
  }
  return buffer;
}

// A length above the maximum gives an empty string, not a shortened one: 30 of 30 is taken whole,
// 31 gives nothing. The 32 row is also what a blank reads as, so a blank length byte means no
// name.
TEST(ReadLengthPrefixedString, TakesTheLengthByteAndThatManyCharacters) {
  struct Case {
    unsigned length;
    int maximum;
    std::size_t expected;
  };
  const Case cases[] = {
      {0, 30, 0},  {1, 30, 1},  {25, 30, 25}, {26, 30, 26}, {30, 30, 30},
      {31, 30, 0}, {32, 30, 0}, {255, 30, 0}, {25, 25, 25}, {26, 25, 0},
  };
  for (const Case& c : cases) {
    std::string buffer = lengthPrefixed(812, 65, c.length);
    std::string name = readLengthPrefixedString(buffer, 65, c.maximum);
    EXPECT_EQ(name, buffer.substr(65, c.expected))
        << "length " << c.length << ", maximum " << c.maximum;
  }
}

TEST(ReadLengthPrefixedString, KeepsEveryByteUnchanged) {
  std::string buffer(600, ' ');
  buffer[0] = 5;
  // The explicit count of 5 keeps the NUL and what follows it; without it the literal would end
  // after two characters.
  buffer.replace(1, 5, std::string(" a\0\xFF ", 5));
  EXPECT_EQ(readLengthPrefixedString(buffer, 1, 25), std::string(" a\0\xFF ", 5));
}

TEST(ReadLengthPrefixedString, AStringPastTheBufferIsAMisuse) {
  // The length byte sits at index 7 and promises 5 characters, but only indexes 8 and 9 are left
  // in the buffer.
  std::string buffer = lengthPrefixed(10, 8, 5);
  try {
    readLengthPrefixedString(buffer, 8, 30);
    FAIL() << "no failure";
  } catch (const UnexpectedFailure& failure) {
    EXPECT_EQ(failure.errorNumber(), kErrorMisuse);
  }
  // Here the length byte itself lies outside: position 11 is one past the 10 bytes, and position 0
  // comes before the first.
  EXPECT_THROW(readLengthPrefixedString(buffer, 11, 30), UnexpectedFailure);
  EXPECT_THROW(readLengthPrefixedString(buffer, 0, 30), UnexpectedFailure);
}

TEST(InputAccessMode, DenyNoneFromDos300On) {
  struct Case {
    std::int16_t version;
    std::int16_t mode;
  };
  // 299 and 300 are the two sides of the limit, where the mode changes from 2 to 66.
  const Case cases[] = {{211, 2}, {299, 2}, {300, 66}, {330, 66}, {500, 66}};
  for (const Case& c : cases) {
    EXPECT_EQ(inputAccessModeFor(c.version), c.mode) << "DOS version " << c.version;
  }
}

}  // namespace
}  // namespace arealist

namespace arealist {
namespace {

using testing::FileCall;
using testing::ReaderRun;
using testing::fixture::BoardConfigFile;

TEST(ReadBoardConfiguration, ReadsNameAndHighestConferenceAndClosesTheFile) {
  ReaderRun run;
  run.addBoardFile(BoardConfigFile("Harbour Lights BBS", 250));
  EXPECT_EQ(run.readBoard(), std::nullopt);
  EXPECT_EQ(run.board.BoardName, "Harbour Lights BBS");
  EXPECT_EQ(run.board.MaxConference, 250);
  EXPECT_EQ(run.board.InputAccessMode, 66);  // this host's DOS version is 500
  // closeBoardConfiguration sets the handle to 0 only after the close has succeeded.
  EXPECT_EQ(run.boardFileHandle, 0);
  EXPECT_EQ(run.files.openHandles(), 0);
  // The close also goes through the fileOpen service, but it is counted as FileCall::kClose and
  // does not add to this number.
  EXPECT_EQ(run.faults.callsOf(FileCall::kOpen), 1);
  EXPECT_EQ(run.faults.callsOf(FileCall::kRead), 1);  // the 812 bytes in one request
}

TEST(ReadBoardConfiguration, NameLengthsUpToThirty) {
  const std::string thirtyOne = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234";
  for (const testing::BoardNameLength& c : testing::boardNameLengths(thirtyOne)) {
    ReaderRun run;
    BoardConfigFile board(thirtyOne, 5);
    // Only the length byte changes from case to case; the text behind it stays 31 characters long,
    // so the result depends on the length and not on where the text ends.
    board.nameLength = c.length;
    run.addBoardFile(board);
    ASSERT_EQ(run.readBoard(), std::nullopt) << "length " << int{c.length};
    EXPECT_EQ(run.board.BoardName, c.expected) << "length " << int{c.length};
  }
}

TEST(ReadBoardConfiguration, NameBytesAreTakenUnchanged) {
  ReaderRun run;
  // Blanks at both ends, lower case, a control byte and a byte above 127 make up the 10
  // characters, so trimming or converting the name would show.
  run.addBoardFile(BoardConfigFile(std::string("  lower\x01\xB0 ", 10), 1));
  ASSERT_EQ(run.readBoard(), std::nullopt);
  EXPECT_EQ(run.board.BoardName, std::string("  lower\x01\xB0 ", 10));
}

TEST(ReadBoardConfiguration, HighestConferenceOneToOneThousand) {
  struct Case {
    std::uint16_t stored;
    bool usable;
  };
  // 65535 would be -1 as a signed 16-bit number and slip under the upper limit; read as unsigned
  // it is above 1000 and becomes 0 like 1001.
  const Case cases[] = {{0, false}, {1, true}, {1000, true}, {1001, false}, {65535, false}};
  for (const Case& c : cases) {
    ReaderRun run;
    run.addBoardFile(BoardConfigFile("Board", c.stored));
    std::optional<testing::ReaderFailure> failure = run.readBoard();
    if (c.usable) {
      EXPECT_EQ(failure, std::nullopt) << "stored " << c.stored;
      EXPECT_EQ(run.board.MaxConference, static_cast<std::int16_t>(c.stored));
      EXPECT_EQ(run.boardFileHandle, 0);
    } else {
      ASSERT_NE(failure, std::nullopt) << "stored " << c.stored;
      EXPECT_EQ(run.board.MaxConference, 0) << "stored " << c.stored;
      EXPECT_EQ(failure->FailureText, "Unable to determine maximum conference number.");
      EXPECT_EQ(failure->BadLine, "");
      // The reader left the file open for the ending to close.
      EXPECT_NE(run.boardFileHandle, 0) << "stored " << c.stored;
      // The number in boardFileHandle stays as it was even though the run's ending has closed the
      // file behind it.
      EXPECT_EQ(run.files.openHandles(), 0) << "stored " << c.stored;
    }
    // The name is read either way, before the number is checked.
    EXPECT_EQ(run.board.BoardName, "Board") << "stored " << c.stored;
  }
}

TEST(ReadBoardConfiguration, FileSizesAroundTheEightHundredTwelveBytes) {
  struct Case {
    const char* what;
    std::size_t size;
    std::string name;
    std::int16_t highest;  // 0: the run ends with the failure text
  };
  const Case cases[] = {
      {"900 bytes, the rest unread", 900, "Long File", 77},
      {"exactly 812 bytes", 812, "Exact", 1000},
      {"805 bytes", 805, "Enough", 3},
      // The missing high byte is a blank: 32 x 256 + 3 is above 1000.
      {"804 bytes", 804, "Short", 0},
      // The length byte itself is missing and reads as a blank, 32: no name.
      {"64 bytes", 64, "", 0},
      {"empty", 0, "", 0},
  };
  for (const Case& c : cases) {
    ReaderRun run;
    // For files too short to hold the length byte the fixture still gets a name, so the empty name
    // expected there comes from the cut.
    BoardConfigFile board(c.size >= 65 ? c.name : std::string("Cut Off"), 3);
    if (c.highest != 0) {
      board.highestConference = static_cast<std::uint16_t>(c.highest);
    }
    board.size = c.size;
    board.filler = '\x07';
    run.addBoardFile(board);
    std::optional<testing::ReaderFailure> failure = run.readBoard();
    EXPECT_EQ(failure.has_value(), c.highest == 0) << c.what;
    EXPECT_EQ(run.board.BoardName, c.name) << c.what;
    // With both number bytes missing, two blanks read as 32 x 256 + 32 = 8224, which is above 1000
    // and so becomes 0.
    EXPECT_EQ(run.board.MaxConference, c.highest) << c.what;
    EXPECT_EQ(run.files.openHandles(), 0) << c.what;
  }
}

TEST(ReadBoardConfiguration, FailingServicesEndTheRunWithTheirECode) {
  struct Case {
    const char* what;
    std::optional<FileCall> failing;
    HostError error;
    std::uint32_t mode;
    std::int16_t eCode;
  };
  // The expected ECode is the DOS error code plus 256: access denied 5 gives 261, too many files 4
  // gives 260, an I/O error 31 gives 287.
  const Case cases[] = {
      // Read and write access is asked for, so a file the run may not write fails.
      {"read-only file", std::nullopt, HostError::kNone, 0444, 261},
      {"open refused", FileCall::kOpen, HostError::kAccessDenied, 0644, 261},
      {"too many files", FileCall::kOpen, HostError::kTooManyOpenFiles, 0644, 260},
      {"size query", FileCall::kSize, HostError::kIoError, 0644, 287},
      {"read", FileCall::kRead, HostError::kIoError, 0644, 287},
  };
  for (const Case& c : cases) {
    ReaderRun run;
    run.addBoardFile(BoardConfigFile("Board", 5), c.mode);
    // Without an injected failure the file's mode alone, 0444, has to make the open fail.
    if (c.failing) {
      run.faults.failOperation(*c.failing, c.error);
    }
    std::optional<testing::ReaderFailure> failure = run.readBoard();
    ASSERT_NE(failure, std::nullopt) << c.what;
    EXPECT_EQ(failure->ECode, c.eCode) << c.what;
    // The size and read rows fail after the open, when the reader throws without closing; the
    // handle it passed out by reference lets the ending close the file.
    EXPECT_EQ(run.files.openHandles(), 0) << c.what;
  }
}

TEST(ReadBoardConfiguration, AMissingFileEndsTheRun) {
  ReaderRun run;
  std::optional<testing::ReaderFailure> failure = run.readBoard();
  ASSERT_NE(failure, std::nullopt);
  EXPECT_EQ(failure->ECode, 258);
  // The reader clears the handle before it tries the open, so a refused open leaves nothing to
  // close.
  EXPECT_EQ(run.boardFileHandle, 0);
}

TEST(ReadBoardConfiguration, AFailingCloseEndsTheRun) {
  ReaderRun run;
  run.addBoardFile(BoardConfigFile("Board", 5));
  run.faults.failOperation(FileCall::kClose, HostError::kIoError);
  std::optional<testing::ReaderFailure> failure = run.readBoard();
  ASSERT_NE(failure, std::nullopt);
  EXPECT_EQ(failure->ECode, 287);
  // The board was complete before the close was tried, so its number survives the failure.
  EXPECT_EQ(run.board.MaxConference, 5);
}

}  // namespace
}  // namespace arealist
