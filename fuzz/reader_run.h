// One reader run on the readers' harness for a fuzz target: the phase runs, and
// whichever way it ends, it must leave the state a run can go on from or end with.
#pragma once

#include <functional>

#include "fuzz_target.h"
#include "testing/reader_harness.h"
#include "base/failures.h"

namespace arealist::fuzz {

enum class ReaderOutcome { kReturned, kEnded, kUnexpectedFailure };

// Runs `phase` on `run`. A return leaves every handle closed; a run ended by a
// failure report ends with exit status 1 and every handle closed (the ending closes
// them). An unexpected failure is the run-time handler's to report and close up
// after, so nothing more is asked of it here.
inline ReaderOutcome runReader(testing::ReaderRun& run,
                               const std::function<void(RunState&)>& phase) {
  std::optional<int> ended;
  try {
    ended = run.run(phase);
  } catch (const UnexpectedFailure&) {
    return ReaderOutcome::kUnexpectedFailure;
  }
  require(run.files.openHandles() == 0, "the reader leaves no handle open");
  if (ended) {
    require(*ended == 1, "a reader that ends the run ends it with exit status 1");
    return ReaderOutcome::kEnded;
  }
  return ReaderOutcome::kReturned;
}

}  // namespace arealist::fuzz
