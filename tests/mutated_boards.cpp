// Writes mutated copies of a board, for the bad-input test of the program:
//
//   mutated_boards SAMPLE-DIRECTORY OUT-DIRECTORY COUNT SEED
//
// SAMPLE-DIRECTORY is a board's drive C (the files of WC30 are taken: AREALIST.CFG,
// MAKEWILD.DAT, CONFDESC.DAT, AREALIST.TOP, AREALIST.L). Board k becomes
// OUT-DIRECTORY/k/WC30 (k from 000), with an empty folder DISP for the display files,
// after one to three mutations of its files: bytes flipped, a file cut short, a file
// lengthened, lines (or records) duplicated. The same SEED always gives the same
// boards. One line per board on standard output tells what was done to it.
//
// Exit status 0 when every board was written, 2 on a usage error, 1 when a file could
// not be read or written.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/board_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kBoardFiles = {"AREALIST.CFG", "MAKEWILD.DAT", "CONFDESC.DAT",
                                              "AREALIST.TOP", "AREALIST.L"};
constexpr std::size_t kRecordSize = arealist::testing::fixture::kRecordSize;

// std::mt19937 gives the same numbers everywhere; the standard's distributions do not,
// so numbers in a range are taken by remainder.
class Dice {
 public:
  explicit Dice(std::uint32_t seed) : engine_(seed) {}
  // 0 to n - 1 (0 when n is 0).
  std::size_t below(std::size_t n) { return n == 0 ? 0 : engine_() % n; }
  std::size_t between(std::size_t low, std::size_t high) { return low + below(high - low + 1); }

 private:
  std::mt19937 engine_;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path.string());
  }
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A position where a change matters most often: in CONFDESC.DAT mostly a record's
// length byte and name, elsewhere anywhere.
std::size_t telling(Dice& dice, const std::string& name, const std::string& bytes) {
  if (name == "CONFDESC.DAT" && bytes.size() >= kRecordSize && dice.below(4) != 0) {
    return dice.below(bytes.size() / kRecordSize) * kRecordSize + dice.below(32);
  }
  return dice.below(bytes.size());
}

std::string flipBytes(Dice& dice, const std::string& name, std::string& bytes) {
  if (bytes.empty()) {
    bytes.push_back(static_cast<char>(dice.below(256)));
    return "a byte put into the empty file";
  }
  const std::size_t count = dice.between(1, 8);
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = telling(dice, name, bytes);
    bytes[at] = static_cast<char>(bytes[at] ^ static_cast<char>(dice.between(1, 255)));
  }
  return std::to_string(count) + " bytes flipped";
}

std::string cutShort(Dice& dice, const std::string& name, std::string& bytes) {
  std::size_t at = telling(dice, name, bytes);
  bytes.resize(at);
  return "cut to " + std::to_string(at) + " bytes";
}

std::string lengthen(Dice& dice, std::string& bytes) {
  if (!bytes.empty() && dice.below(2) == 0) {
    // A part of the file once more at its end.
    std::size_t from = dice.below(bytes.size());
    std::size_t length = dice.between(1, bytes.size() - from);
    bytes += bytes.substr(from, length);
    return std::to_string(length) + " of its bytes added at the end";
  }
  const std::size_t count = dice.between(1, 2000);
  for (std::size_t i = 0; i < count; ++i) {
    bytes.push_back(static_cast<char>(dice.below(256)));
  }
  return std::to_string(count) + " random bytes added at the end";
}

// A line of a text file, or a record of CONFDESC.DAT, repeated where it stands.
std::string duplicateLines(Dice& dice, const std::string& name, std::string& bytes) {
  const std::size_t copies = dice.between(1, 30);
  std::size_t start = 0;
  std::size_t length = 0;
  if (name == "CONFDESC.DAT" || name == "MAKEWILD.DAT") {
    const std::size_t unit = name == "CONFDESC.DAT" ? kRecordSize : 64;
    if (bytes.size() < unit) {
      return "nothing to duplicate";
    }
    start = dice.below(bytes.size() / unit) * unit;
    length = unit;
  } else {
    std::vector<std::size_t> starts = {0};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n' && i + 1 < bytes.size()) {
        starts.push_back(i + 1);
      }
    }
    const std::size_t line = dice.below(starts.size());
    start = starts[line];
    std::size_t end = bytes.find('\n', start);
    length = (end == std::string::npos ? bytes.size() : end + 1) - start;
  }
  std::string piece = bytes.substr(start, length);
  std::string repeated;
  for (std::size_t i = 0; i < copies; ++i) {
    repeated += piece;
  }
  bytes.insert(start, repeated);
  return std::to_string(length) + " bytes at " + std::to_string(start) + " repeated " +
         std::to_string(copies) + " times";
}

std::string mutate(Dice& dice, const std::string& name, std::string& bytes) {
  switch (dice.below(4)) {
    case 0:
      return flipBytes(dice, name, bytes);
    case 1:
      return cutShort(dice, name, bytes);
    case 2:
      return lengthen(dice, bytes);
    default:
      return duplicateLines(dice, name, bytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: mutated_boards SAMPLE-DIRECTORY OUT-DIRECTORY COUNT SEED\n", stderr);
    return 2;
  }
  try {
    const fs::path sample = fs::path(argv[1]) / "WC30";
    const fs::path out = argv[2];
    const int count = std::stoi(argv[3]);
    Dice dice(static_cast<std::uint32_t>(std::stoul(argv[4])));
    std::map<std::string, std::string> original;
    for (const std::string& name : kBoardFiles) {
      original[name] = readFile(sample / name);
    }
    for (int k = 0; k < count; ++k) {
      char number[16];
      std::snprintf(number, sizeof number, "%03d", k);
      std::map<std::string, std::string> files = original;
      std::string story = number;
      const std::size_t mutations = dice.between(1, 3);
      for (std::size_t m = 0; m < mutations; ++m) {
        const std::string& name = kBoardFiles[dice.below(kBoardFiles.size())];
        story += " " + name + ": " + mutate(dice, name, files[name]) + ";";
      }
      const fs::path board = out / number / "WC30";
      fs::create_directories(board / "DISP");
      for (const auto& [name, bytes] : files) {
        arealist::testing::fixture::writeFixtureFile(board, name, bytes);
      }
      std::puts(story.c_str());
    }
  } catch (const std::invalid_argument&) {
    std::fputs("mutated_boards: not a number\n", stderr);
    return 2;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "mutated_boards: %s\n", failure.what());
    return 1;
  }
  return 0;
}
