// Replays corpus files of a fuzz target (FUZZ_TARGET) through its entry point, one
// test per file, so that the seeds and every crash once found run in each ordinary
// build. The files are those named on the command line, or else every file of the
// target's corpus folder (FUZZ_CORPUS_DIRECTORY). A file that breaks a rule of the
// run aborts its test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_target.h"

namespace {

#define AREALIST_STRING(x) #x
#define AREALIST_NAME_OF(x) AREALIST_STRING(x)

std::vector<std::filesystem::path> corpusFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(FUZZ_CORPUS_DIRECTORY)) {
    if (entry.is_regular_file()) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

class CorpusFile : public ::testing::Test {
 public:
  explicit CorpusFile(std::filesystem::path file) : file_(std::move(file)) {}
  void TestBody() override {
    std::ifstream in(file_, std::ios::binary);
    ASSERT_TRUE(in) << file_;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        0);
  }

 private:
  std::filesystem::path file_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::vector<std::filesystem::path> files(argv + 1, argv + argc);
  if (files.empty()) {
    files = corpusFiles();
  }
  for (const std::filesystem::path& file : files) {
    ::testing::RegisterTest(AREALIST_NAME_OF(FUZZ_TARGET), file.filename().string().c_str(),
                            nullptr, nullptr, __FILE__, __LINE__,
                            [file]() -> ::testing::Test* { return new CorpusFile(file); });
  }
  return RUN_ALL_TESTS();
}
