// The configuration reader on AREALIST.CFG made of the fuzzer's bytes. A file that
// is read without a format error fills the tables within their bounds: up to 10
// display files, each path with ":\" at characters 2 and 3, and 1 to 25 groups with
// a header letter "A" to "Z" or none.
#include <string>

#include "fuzz_target.h"
#include "input/input_files.h"
#include "reader_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using arealist::fuzz::require;
  arealist::testing::PhaseRun run;
  run.files.addFile(std::string(arealist::testing::PhaseRun::kBoardDirectory) + "/AREALIST.CFG",
                    std::string(reinterpret_cast<const char*>(data), size));
  run.state.ConfigFilePath = "AREALIST.CFG";
  if (arealist::fuzz::runReader(run, arealist::InputFile::kConfiguration) !=
      arealist::fuzz::ReaderOutcome::kReturned) {
    return 0;
  }
  const arealist::Configuration& config = run.state.Config;
  require(config.OutputCount >= 0 && config.OutputCount <= arealist::kMaxOutputs,
          "at most 10 display files");
  require(config.GroupCount >= 1 && config.GroupCount <= arealist::kMaxGroups, "1 to 25 groups");
  for (int o = 1; o <= config.OutputCount; ++o) {
    const std::string& path = config.OutputSpecs[static_cast<std::size_t>(o)].path;
    require(path.size() >= 3 && path[1] == ':' && path[2] == '\\',
            "a display file path has \":\\\" at characters 2 and 3");
    require(path.find(' ') == std::string::npos, "a display file path holds no blank");
  }
  for (int g = 1; g <= config.GroupCount; ++g) {
    const std::string& letter = config.GroupSpecs[static_cast<std::size_t>(g)].headerLetter;
    require(letter.empty() || (letter.size() == 1 && letter[0] >= 'A' && letter[0] <= 'Z'),
            "a header letter is one of A to Z, or none");
  }
  return 0;
}
