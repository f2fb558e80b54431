/*
 * These tests pin the fixture bytes to literal offsets and values, so a shifted field or swapped
 * byte order shows up here before it can mislead a test built on the fixtures. The first four work
 * on data in memory; the last one goes through the disk and also checks the cleanup.
 */
#include "testing/board_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace arealist::testing::fixture {
namespace {

TEST(BoardFixture, LaysOutTheBoardNameAndHighestConference) {
  // The two bytes of 0x1234 differ, so a swapped order would fail. The 13 characters (0x0d) end at
  // offset 77, which leaves 78 as the first filler byte.
  std::string bytes = boardConfigBytes(BoardConfigFile("The Cat's Den", 0x1234));
  ASSERT_EQ(bytes.size(), 812u);
  EXPECT_EQ(bytes[64], '\x0d');
  EXPECT_EQ(bytes.substr(65, 13), "The Cat's Den");
  EXPECT_EQ(bytes[78], '\0');
  EXPECT_EQ(bytes[803], '\x34');
  EXPECT_EQ(bytes[804], '\x12');
}

TEST(BoardFixture, RawLengthByteAndSizeCutOrExtendTheFile) {
  BoardConfigFile board("AB");
  board.nameLength = 200;
  // Offsets 0 to 65 remain: the length byte and one character of the name.
  board.size = 66;
  std::string shortFile = boardConfigBytes(board);
  ASSERT_EQ(shortFile.size(), 66u);
  EXPECT_EQ(static_cast<unsigned char>(shortFile[64]), 200u);
  EXPECT_EQ(shortFile[65], 'A');

  BoardConfigFile padded("", 7);
  padded.size = 900;
  padded.filler = 'x';
  std::string longFile = boardConfigBytes(padded);
  ASSERT_EQ(longFile.size(), 900u);
  EXPECT_EQ(longFile[803], '\x07');
  EXPECT_EQ(longFile[899], 'x');
}

TEST(BoardFixture, ConferenceRecordsAreSixHundredBytesEach) {
  ConferenceDescFile file;
  // The third record claims 26 characters (0x1a) but holds three, and the claim must come through
  // unchanged.
  file.records = {{"General"}, {""}, {"Raw", 26}};
  std::string bytes = conferenceDescBytes(file);
  ASSERT_EQ(bytes.size(), 1800u);
  EXPECT_EQ(bytes[0], '\x07');
  EXPECT_EQ(bytes.substr(1, 7), "General");
  EXPECT_EQ(bytes[600], '\0');
  EXPECT_EQ(bytes[1200], '\x1a');
  EXPECT_EQ(bytes.substr(1201, 3), "Raw");

  file.size = 1300;
  EXPECT_EQ(conferenceDescBytes(file).size(), 1300u);
}

TEST(BoardFixture, NumberedRecordsCarryTheirNumber) {
  ConferenceDescFile file = ConferenceDescFile::numbered(1001);
  ASSERT_EQ(file.records.size(), 1001u);
  EXPECT_EQ(file.records[7].name, "Conference 0007");
  EXPECT_EQ(file.records[1000].name, "Conference 1000");
  // The prefix has 30 characters, so the cut to 25 drops the number as well.
  EXPECT_EQ(
      ConferenceDescFile::numbered(1, "A very long prefix for a name ").records[0].name.size(),
      25u);
}

TEST(BoardFixture, WritesBothFilesIntoADirectory) {
  // Declared outside the block so that the path is still known once the scratch directory is gone.
  std::filesystem::path dir;
  {
    ScratchDirectory scratch;
    dir = scratch.path();
    writeBoardFiles(dir, BoardConfigFile("Board"), ConferenceDescFile::numbered(3));
    EXPECT_EQ(std::filesystem::file_size(dir / "MAKEWILD.DAT"), 812u);
    EXPECT_EQ(std::filesystem::file_size(dir / "CONFDESC.DAT"), 1800u);
    // Declared after the scratch directory, the stream is destroyed first and so is closed before
    // the removal.
    std::ifstream in(dir / "MAKEWILD.DAT", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, boardConfigBytes(BoardConfigFile("Board")));
  }
  EXPECT_FALSE(std::filesystem::exists(dir));
}

}  // namespace
}  // namespace arealist::testing::fixture
