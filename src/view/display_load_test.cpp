/*
 * Checks the refusal rules on byte strings in memory, then the loader on real files. The fixture
 * gives each test its own scratch directory, removed afterwards, and write() returns the path to
 * load.
 */
#include "view/display_load.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace arealist {
namespace {

TEST(DisplayLoad, Refusals) {
  // The NUL is at index 4095 here, the last byte probed, and at 4096 in the next string, the first
  // one past the probe.
  const std::string nulAtProbeEnd = std::string(kDisplayProbeLength - 1, 'a') + '\0';
  const std::string nulPastProbe = std::string(kDisplayProbeLength, 'a') + '\0';
  const struct {
    std::string bytes;
    bool refused;
  } cases[] = {
      {"", false},
      {"@0B@text\r\n", false},
      {std::string(kDisplayFileLimit, 'x'), false},
      {std::string(kDisplayFileLimit + 1, 'x'), true},
      {std::string("\0abc", 4), true},
      {nulAtProbeEnd, true},
      {nulPastProbe, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!displayRefusal(c.bytes).empty(), c.refused) << "size " << c.bytes.size();
  }
}

class DisplayLoadFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("arealist-view-load-" + std::to_string(std::random_device{}()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = dir_ / name;
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the path is used.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  std::filesystem::path dir_;
};

TEST_F(DisplayLoadFiles, ReadsADisplayFileWhole) {
  // The literal is split after \x12 because a hex escape takes in every hex digit that follows,
  // here 3000A.
  const std::string bytes =
      "@0B@\xC9\xCD\xBB\r\n\x12"
      "3000A\x12\r\n";
  const LoadedDisplayFile file = loadDisplayFile(write("LIST.BBS", bytes));
  EXPECT_TRUE(file.loaded) << file.reason;
  EXPECT_EQ(file.bytes, bytes);
}

// The first two reasons are the system's own messages, the last two come from displayRefusal.
// BIG.BBS has been read up to the cap when it is refused, so the check for empty bytes shows that
// no partial content is handed out.
TEST_F(DisplayLoadFiles, ReasonsForFilesNotShown) {
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {(dir_ / "GONE.BBS").string(), "No such file or directory"},
      {dir_.string(), "Is a directory"},
      {write("BIG.BBS", std::string(kDisplayFileLimit + 10, ' ')),
       "larger than 1 MiB, not a display file"},
      {write("BINARY.BBS", std::string("MZ\0\0", 4)),
       "a NUL byte in its first 4 KB, not a display file"},
  };
  for (const auto& c : cases) {
    const LoadedDisplayFile file = loadDisplayFile(c.path);
    EXPECT_FALSE(file.loaded) << c.path;
    EXPECT_EQ(file.reason, c.reason) << c.path;
    EXPECT_TRUE(file.bytes.empty());
  }
}

}  // namespace
}  // namespace arealist
