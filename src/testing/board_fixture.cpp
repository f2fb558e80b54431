/*
 * Each builder fills a string with the filler byte, sets length bytes, text and numbers at fixed
 * offsets, and applies the requested file size last, so a cut can fall inside a field. The
 * builders touch no disk; writeBoardFiles passes their results to writeFixtureFile, which reports
 * stream failures as exceptions. ScratchDirectory claims its directory by creating it and removes
 * the tree in its destructor.
 */
#include "testing/board_fixture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace arealist::testing::fixture {

namespace {

constexpr std::size_t kBoardNameLengthOffset = 64;
constexpr std::size_t kHighestConferenceOffset = 803;
constexpr std::size_t kBoardConfigSize = 812;

// Writes `text` into `bytes` from `offset`, as far as `bytes` reaches.
void place(std::string& bytes, std::size_t offset, std::string_view text) {
  // Besides skipping text that starts past the end, this keeps the subtraction below from wrapping
  // around.
  if (offset >= bytes.size()) {
    return;
  }
  const std::size_t count = std::min(text.size(), bytes.size() - offset);
  bytes.replace(offset, count, text.substr(0, count));
}

char byteOf(unsigned value) {
  return static_cast<char>(static_cast<unsigned char>(value));
}

// A given length wins even when it is 0. A derived one stops at 255, so a 300-character name gets
// 255 and not the low byte 44.
unsigned lengthByte(const std::optional<std::uint8_t>& given, const std::string& text) {
  return given ? *given : static_cast<unsigned>(std::min<std::size_t>(text.size(), 255));
}

}  // namespace

std::string boardConfigBytes(const BoardConfigFile& file) {
  std::string bytes(std::max(file.size, kBoardConfigSize), file.filler);
  bytes[kBoardNameLengthOffset] = byteOf(lengthByte(file.nameLength, file.boardName));
  place(bytes, kBoardNameLengthOffset + 1, file.boardName);
  // Written after the name, so a name of 739 characters or more, which reaches offset 803, cannot
  // overwrite the number.
  bytes[kHighestConferenceOffset] = byteOf(file.highestConference & 0xFFu);
  bytes[kHighestConferenceOffset + 1] = byteOf(static_cast<unsigned>(file.highestConference) >> 8);
  // The buffer already has at least the requested size, so this can only shorten it.
  bytes.resize(file.size);
  return bytes;
}

std::string conferenceDescBytes(const ConferenceDescFile& file) {
  std::string bytes(file.records.size() * kRecordSize, file.filler);
  for (std::size_t i = 0; i < file.records.size(); ++i) {
    const ConferenceRecord& record = file.records[i];
    // A buffer of its own makes place() cut a long name after 599 characters instead of letting it
    // run into the next record.
    std::string recordBytes(kRecordSize, file.filler);
    recordBytes[0] = byteOf(lengthByte(record.nameLength, record.name));
    place(recordBytes, 1, record.name);
    bytes.replace(i * kRecordSize, kRecordSize, recordBytes);
  }
  // With three records, a size of 1300 leaves two whole ones and 100 bytes of the third; a size of
  // 0 gives an empty file.
  if (file.size) {
    bytes.resize(*file.size, file.filler);
  }
  return bytes;
}

ConferenceDescFile ConferenceDescFile::numbered(int count, std::string_view prefix) {
  ConferenceDescFile file;
  // A negative count would become a huge size here; as 0 it gives no records.
  file.records.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int n = 0; n < count; ++n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", n);
    std::string name = std::string(prefix) + digits;
    // The cut takes the end, so a prefix of 25 characters or more loses the number and all names
    // come out equal.
    name.resize(std::min<std::size_t>(name.size(), 25));
    file.records.emplace_back(name);
  }
  return file;
}

void writeFixtureFile(const std::filesystem::path& directory, std::string_view name,
                      std::string_view bytes) {
  std::ofstream out;
  // Set before open(), so that a failed open throws too.
  out.exceptions(std::ios::failbit | std::ios::badbit);
  out.open(directory / std::filesystem::path(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed explicitly because a failed flush in the stream's destructor would go unreported.
  out.close();
}

std::optional<std::string> readFixtureFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> entryNames(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // The directory iterator promises no order, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

void writeBoardFiles(const std::filesystem::path& directory, const BoardConfigFile& board,
                     const ConferenceDescFile& descriptions) {
  writeFixtureFile(directory, "MAKEWILD.DAT", boardConfigBytes(board));
  writeFixtureFile(directory, "CONFDESC.DAT", conferenceDescBytes(descriptions));
}

ScratchDirectory::ScratchDirectory(std::string_view tag, const std::filesystem::path& base) {
  std::random_device entropy;
  std::mt19937_64 random((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy());
  const std::filesystem::path under = base.empty() ? std::filesystem::temp_directory_path() : base;
  for (int attempt = 0;; ++attempt) {
    path_ = under / (std::string(tag) + "-" + std::to_string(random()));
    // create_directory is false when the name is taken: draw another one.
    if (std::filesystem::create_directory(path_)) {
      return;
    }
    if (attempt == 100) {
      throw std::filesystem::filesystem_error("no free scratch directory name", path_,
                                              std::make_error_code(std::errc::file_exists));
    }
  }
}

ScratchDirectory::~ScratchDirectory() {
  // The overload with an error code reports a failed removal without throwing from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace arealist::testing::fixture
