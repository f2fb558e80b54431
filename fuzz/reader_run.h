// One reader run on the readers' harness for a fuzz target: the phase runs, and
// whichever way it ends, it must leave the state a run can go on from or end with.
#pragma once

#include <functional>

#include "fuzz_target.h"
#include "testing/phase_run.h"

namespace arealist::fuzz {

enum class ReaderOutcome { kReturned, kEnded };

// Runs the reading phase of `file` on `run` as the driver runs it. A return leaves
// every handle closed; a failure (reported, or ended unreported when it is an
// unexpected one, since the harness does not arm the run-time handler) ends the run
// with exit status 1 and every handle closed (the ending closes them).
inline ReaderOutcome runReader(testing::PhaseRun& run, InputFile file) {
  std::optional<int> ended = run.read(file);
  require(run.files.openHandles() == 0, "the reader leaves no handle open");
  if (ended) {
    require(*ended == 1, "a reader that ends the run ends it with exit status 1");
    return ReaderOutcome::kEnded;
  }
  return ReaderOutcome::kReturned;
}

}  // namespace arealist::fuzz
