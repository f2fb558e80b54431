// The conference description reader on CONFDESC.DAT made of the fuzzer's bytes. The
// first two bytes (low, high) give the highest conference number, 1 to 1000; the rest
// is the file. After a read, every element of conference n holds nothing or the
// 33-character ConferenceLine that carries n.
#include <cstdint>
#include <string>

#include "base/conference_line.h"
#include "fuzz_target.h"
#include "input/input_files.h"
#include "reader_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using arealist::fuzz::require;
  if (size < 2) {
    return 0;
  }
  const int highest = 1 + (data[0] | data[1] << 8) % 1000;
  arealist::testing::PhaseRun run(589824);
  run.files.addFile(std::string(arealist::testing::PhaseRun::kBoardDirectory) + "/CONFDESC.DAT",
                    std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
  run.state.MaxConference = static_cast<std::int16_t>(highest);
  if (arealist::fuzz::runReader(run, arealist::InputFile::kDescriptions) !=
      arealist::fuzz::ReaderOutcome::kReturned) {
    return 0;
  }
  for (int n = 0; n <= highest; ++n) {
    std::string line = run.element(static_cast<std::int16_t>(n + arealist::kConferenceElementBase));
    require(line.empty() || (line.size() == arealist::kConferenceLineLength &&
                             arealist::conferenceLineNumber(line) == n),
            "a conference's element holds nothing or its ConferenceLine");
  }
  return 0;
}
