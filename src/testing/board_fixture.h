// Builds the bytes of the two Wildcat files that the readers take in, MAKEWILD.DAT
// and CONFDESC.DAT, and writes them into a directory. Used by the readers' tests, the
// benchmarks, the sample-board generator and fuzz seeds, so that no binary fixture is
// kept without the code that made it.
//
// Only the fields that the program reads are laid out; every other byte is `filler`.
// The lengths can be given raw, so a test can write a length byte that disagrees with
// the text beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace arealist::testing::fixture {

// MAKEWILD.DAT: the board name's length byte at offset 64 and its characters from 65,
// the highest conference number at 803 (low byte) and 804 (high byte).
struct BoardConfigFile {
  explicit BoardConfigFile(std::string name = {}, std::uint16_t highest = 1)
      : boardName(std::move(name)), highestConference(highest) {}

  std::string boardName;
  // The length byte; the name's length when not given.
  std::optional<std::uint8_t> nameLength;
  std::uint16_t highestConference = 1;
  // The whole file's size: shorter than 812 cuts the fields off, longer adds filler.
  std::size_t size = 812;
  char filler = '\0';
};

// One 600-byte record of CONFDESC.DAT: the name's length byte at offset 0 and its
// characters from 1.
struct ConferenceRecord {
  ConferenceRecord(std::string name = {}, std::optional<std::uint8_t> length = std::nullopt)
      : name(std::move(name)), nameLength(length) {}

  std::string name;
  // The length byte; the name's length when not given.
  std::optional<std::uint8_t> nameLength;
};

struct ConferenceDescFile {
  std::vector<ConferenceRecord> records;
  // The whole file's size, cutting the last records short (or adding filler); the
  // records' full size when not given.
  std::optional<std::size_t> size;
  char filler = '\0';

  // `count` records for conferences 0 to count - 1, each named `prefix` followed by
  // its number in four digits ("Conference 0007"), at most 25 characters.
  static ConferenceDescFile numbered(int count, std::string_view prefix = "Conference ");
};

inline constexpr std::size_t kRecordSize = 600;

std::string boardConfigBytes(const BoardConfigFile& file);
std::string conferenceDescBytes(const ConferenceDescFile& file);

// Writes `bytes` as the file `name` in `directory`, replacing it; a failure throws
// std::filesystem::filesystem_error or std::ios_base::failure.
void writeFixtureFile(const std::filesystem::path& directory, std::string_view name,
                      std::string_view bytes);

// The bytes of the file at `path`; nullopt when it cannot be read.
std::optional<std::string> readFixtureFile(const std::filesystem::path& path);

// The names of the entries of `directory`, in byte order.
std::vector<std::string> entryNames(const std::filesystem::path& directory);

// Writes MAKEWILD.DAT and CONFDESC.DAT into `directory`.
void writeBoardFiles(const std::filesystem::path& directory, const BoardConfigFile& board,
                     const ConferenceDescFile& descriptions);

// A fresh directory under the system's temporary directory (or under `base`), removed
// with everything in it when the object goes.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(std::string_view tag = "arealist",
                            const std::filesystem::path& base = {});
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace arealist::testing::fixture
