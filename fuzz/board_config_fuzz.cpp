// The board configuration reader on MAKEWILD.DAT made of the fuzzer's bytes. A file
// that is read gives a board name of at most 30 characters and a highest conference
// number of 1 to 1000, and is closed again.
#include <string>

#include "fuzz_target.h"
#include "input/input_files.h"
#include "reader_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using arealist::fuzz::require;
  arealist::testing::PhaseRun run;
  run.files.addFile(std::string(arealist::testing::PhaseRun::kBoardDirectory) + "/MAKEWILD.DAT",
                    std::string(reinterpret_cast<const char*>(data), size));
  if (arealist::fuzz::runReader(run, arealist::InputFile::kBoard) !=
      arealist::fuzz::ReaderOutcome::kReturned) {
    return 0;
  }
  const arealist::RunState& state = run.state;
  require(state.BoardName.size() <= 30, "a board name of at most 30 characters");
  require(state.MaxConference >= 1 && state.MaxConference <= 1000,
          "a highest conference number of 1 to 1000");
  require(state.BoardFileHandle == 0, "MAKEWILD.DAT is closed");
  return 0;
}
