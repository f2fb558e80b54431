/*
 * Tests how the records of a conference description file become lines in the store. A test builds
 * a file of 600-byte records, runs the reader up to a highest conference number and then looks at
 * the store elements, where conference n belongs at n + 1000. An empty element means that the
 * conference got no line. The reader asks for one record at a time, while the counted host reads
 * cover up to 54 records, so the tests also place file ends and failures at the edges of those
 * blocks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "base/conference_line.h"
#include "base/failures.h"
#include "input/input_files.h"
#include "testing/reader_harness.h"

namespace arealist {
namespace {

using testing::FileCall;
using testing::ReaderRun;
using testing::fixture::ConferenceDescFile;
using testing::fixture::ConferenceRecord;

std::int16_t elementOf(int conference) {
  return static_cast<std::int16_t>(conference + kConferenceElementBase);
}

TEST(ReadConferenceDescriptions, PutsOneLinePerNamedConference) {
  ReaderRun run;
  ConferenceDescFile file;
  // Record 3 has text but a length of 0, so it is left out by its length byte alone. The gaps do
  // not shift later conferences: \"Chat\" keeps number 4 because it is the fifth record.
  file.records = {{"Main Board"}, {""}, {"Amateur Radio"}, {"Sysop", 0}, {"Chat"}};
  run.addDescriptionFile(file);
  EXPECT_EQ(run.readDescriptions(4), std::nullopt);
  EXPECT_EQ(run.element(1000), "Main Board                - # 000");
  EXPECT_EQ(run.element(1001), "");
  EXPECT_EQ(run.element(1002), "Amateur Radio             - # 002");
  EXPECT_EQ(run.element(1003), "");
  EXPECT_EQ(run.element(1004), "Chat                      - # 004");
  EXPECT_EQ(run.files.openHandles(), 0);
  EXPECT_EQ(run.faults.callsOf(FileCall::kOpen), 1);
}

TEST(ReadConferenceDescriptions, NameLengthsOneToTwentyFive) {
  struct Case {
    std::string name;
    std::uint8_t length;
    std::string line;  // empty: the conference is left out
  };
  const std::string twentySix = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // A NUL and a code page 437 byte inside the name are taken as they are.
  const std::string oddBytes{'a', '\0', '\xFF', 'b'};
  // Lines have a fixed width: the name is padded to 25 characters and 8 more follow, so the four
  // odd bytes need 21 blanks. A length of 26 drops the conference instead of cutting its name,
  // while a single blank counts as a name.
  const Case cases[] = {
      {twentySix, 25, "ABCDEFGHIJKLMNOPQRSTUVWXY - # 001"},
      {twentySix, 26, ""},
      {twentySix, 255, ""},
      {"Nothing", 0, ""},
      {" ", 1, std::string(25, ' ') + " - # 001"},
      {oddBytes, 4, oddBytes + std::string(21, ' ') + " - # 001"},
  };
  for (const Case& c : cases) {
    ReaderRun run;
    ConferenceDescFile file;
    file.records = {{""}, {c.name, c.length}};
    run.addDescriptionFile(file);
    // The length is a uint8_t, which a stream would print as a character; int{} makes it a number.
    ASSERT_EQ(run.readDescriptions(1), std::nullopt) << "length " << int{c.length};
    EXPECT_EQ(run.element(1001), c.line) << "length " << int{c.length};
  }
}

TEST(ReadConferenceDescriptions, ReadsRecordsZeroToMaxConferenceOnly) {
  struct Case {
    const char* what;
    int records;
    std::optional<std::size_t> size;
    std::int16_t maxConference;
    int lines;  // conferences 0 .. lines - 1 have lines, none after
  };
  const Case cases[] = {
      {"10 records, MaxConference 3", 10, std::nullopt, 3, 4},
      {"900 bytes", 2, 900, 5, 1},
      {"a short last record", 3, 1500, 5, 2},
      {"empty file", 0, std::nullopt, 5, 0},
      {"fewer records than MaxConference", 3, std::nullopt, 1000, 3},
      // Records are read 54 at a time: the ends of the file and of MaxConference
      // inside and at the edge of a later read.
      {"a short last record in the second read", 60, 59 * 600 + 100, 100, 59},
      {"the file ends with the first read", 54, std::nullopt, 1000, 54},
      {"MaxConference ends the second read", 200, std::nullopt, 107, 108},
      {"MaxConference one into the third read", 200, std::nullopt, 108, 109},
  };
  for (const Case& c : cases) {
    ReaderRun run;
    ConferenceDescFile file = ConferenceDescFile::numbered(c.records);
    file.size = c.size;
    run.addDescriptionFile(file);
    ASSERT_EQ(run.readDescriptions(c.maxConference), std::nullopt) << c.what;
    for (int n = 0; n <= std::min(c.records + 1, 1000); ++n) {
      // The check goes one conference past the highest, which must be empty even where the file
      // has a record for it.
      if (n > c.maxConference + 1) {
        break;
      }
      const std::string expected =
          n < c.lines ? formConferenceLine(file.records[static_cast<std::size_t>(n)].name, n) : "";
      EXPECT_EQ(run.element(elementOf(n)), expected) << c.what << ", conference " << n;
    }
    // One host read per 54 records, at most two for the request that meets the end,
    // and the file never reopened.
    EXPECT_LE(run.faults.callsOf(FileCall::kRead), c.lines / 54 + 2) << c.what;
    EXPECT_EQ(run.faults.callsOf(FileCall::kOpen), 1) << c.what;
    EXPECT_EQ(run.files.openHandles(), 0) << c.what;
  }
}

TEST(ReadConferenceDescriptions, ConferenceOneThousandCarriesItsOwnNumber) {
  ReaderRun run;
  ConferenceDescFile file = ConferenceDescFile::numbered(1001);
  run.addDescriptionFile(file);
  ASSERT_EQ(run.readDescriptions(1000), std::nullopt);
  // The fourth digit takes the place of the blank after the number sign, so this line is as long
  // as the others.
  EXPECT_EQ(run.element(2000), "Conference 1000           - #1000");
  EXPECT_EQ(run.element(1000), "Conference 0000           - # 000");
  EXPECT_EQ(run.element(1999), "Conference 0999           - # 999");
  EXPECT_EQ(conferenceLineNumber(run.element(2000)), 1000);
  // 18 reads of 54 records (32,400 bytes, the most one transfer takes) and one of 29.
  EXPECT_EQ(run.faults.callsOf(FileCall::kRead), 19);
}

TEST(ReadConferenceDescriptions, FailingServicesEndTheRunWithTheirECode) {
  struct Case {
    const char* what;
    std::optional<FileCall> failing;
    // Which call of the failing kind is refused, counted from 1; the calls before it succeed.
    long nth;
    std::uint32_t mode;
    std::int16_t eCode;
    // Lines are stored as their records are read and stay after a failure: when the third read
    // fails, the two blocks before it have left 2 x 54 = 108 lines.
    int linesKept;
  };
  // 121 records, read 54 at a time: records 0-53, 54-107 and 108-120.
  const Case cases[] = {
      {"read-only file", std::nullopt, 1, 0444, 261, 0},
      {"open refused", FileCall::kOpen, 1, 0644, 261, 0},
      {"rewind", FileCall::kSize, 1, 0644, 287, 0},
      {"first read", FileCall::kRead, 1, 0644, 287, 0},
      // Seek 1 rewinds the file; the second moves to record 54.
      {"seek to the second read", FileCall::kSeek, 2, 0644, 287, 54},
      {"third read", FileCall::kRead, 3, 0644, 287, 108},
      {"close", FileCall::kClose, 1, 0644, 287, 121},
  };
  for (const Case& c : cases) {
    ReaderRun run;
    run.addDescriptionFile(ConferenceDescFile::numbered(121), c.mode);
    if (c.failing) {
      run.faults.failOperation(
          *c.failing,
          *c.failing == FileCall::kOpen ? HostError::kAccessDenied : HostError::kIoError, c.nth);
    }
    std::optional<testing::ReaderFailure> failure = run.readDescriptions(120);
    ASSERT_NE(failure, std::nullopt) << c.what;
    EXPECT_EQ(failure->ECode, c.eCode) << c.what;
    for (int n = 0; n <= 120; ++n) {
      // This checks both sides of the limit: with 54 lines kept, conference 53 must have a line
      // and conference 54 must be empty.
      EXPECT_EQ(run.element(elementOf(n)).empty(), n >= c.linesKept)
          << c.what << ", conference " << n;
    }
  }
}

TEST(ReadConferenceDescriptions, AMissingFileEndsTheRun) {
  ReaderRun run;
  std::optional<testing::ReaderFailure> failure = run.readDescriptions(3);
  ASSERT_NE(failure, std::nullopt);
  // The DOS code for a file not found, 2, plus 256.
  EXPECT_EQ(failure->ECode, 258);
}

TEST(ReadConferenceDescriptions, ReadsARealFileWhoseNamesOnDiskAreInLowerCase) {
  testing::RealHostReader run;
  std::filesystem::create_directory(run.driveC.path() / "wc30");
  ConferenceDescFile file = ConferenceDescFile::numbered(10);
  // One character over the 25 allowed, so conference 2 gets no line although its record is whole.
  file.records[2] = {"Twenty Six Is Too Long For", 26};
  // These 3010 bytes hold records 0 to 4 and the first 10 bytes of record 5, which is therefore
  // ignored.
  file.size = 5 * 600 + 10;
  testing::fixture::writeFixtureFile(run.driveC.path() / "wc30", "confdesc.dat",
                                     testing::fixture::conferenceDescBytes(file));
  std::optional<testing::ReaderFailure> failure = run.parts.failureOf([&] {
    readConferenceDescriptions(run.parts.services, run.parts.store, "C:\\WC30\\CONFDESC.DAT", 7,
                               66);
  });
  // The message is evaluated only when the assertion fails, and then failure holds a value to read
  // the ECode from.
  ASSERT_EQ(failure, std::nullopt) << "ECode " << failure->ECode;
  std::string buffer(40, ' ');
  for (int n = 0; n <= 7; ++n) {
    std::int16_t length = 0;
    std::int16_t eCode = 0;
    // An element that was never stored is no error: it gives length 0 with eCode 0.
    run.parts.store.storeGet(length, kConferenceStore, elementOf(n), buffer, eCode);
    ASSERT_EQ(eCode, 0);
    const bool named = n < 5 && n != 2;
    EXPECT_EQ(length, named ? 33 : 0) << "conference " << n;
    if (named) {
      // The buffer is longer than a line, so only its first 33 characters are compared.
      EXPECT_EQ(buffer.substr(0, 33),
                formConferenceLine(file.records[static_cast<std::size_t>(n)].name, n));
    }
  }
}

TEST(ReadConferenceDescriptions, AFullStoreEndsTheRunAndKeepsTheLinesStored) {
  // Room for three 33-character lines after the index of 2001 elements.
  ReaderRun run(10400);
  // Six lines would need 6 x 33 = 198 characters, twice what fits.
  run.addDescriptionFile(ConferenceDescFile::numbered(6));
  std::optional<testing::ReaderFailure> failure = run.readDescriptions(5);
  ASSERT_NE(failure, std::nullopt);
  // This code comes from the store and is passed on as it is, without the 256 seen in the file
  // errors.
  EXPECT_EQ(failure->ECode, 10);
  EXPECT_EQ(run.element(1000), "Conference 0000           - # 000");
  EXPECT_EQ(run.element(1002), "Conference 0002           - # 002");
  // The refused fourth line leaves its element empty, and the reader stops there without trying
  // conferences 4 and 5.
  EXPECT_EQ(run.element(1003), "");
}

}  // namespace
}  // namespace arealist
