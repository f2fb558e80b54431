// One phase of a run, run as the driver runs it, for the tests of the Parts: a failure
// the phase throws is reported and ends the run, whose exit status comes back.
#pragma once

#include <functional>
#include <optional>

#include "driver/ending.h"
#include "driver/run_state.h"

namespace arealist::testing {

// Runs `phase` on `state`: nothing when it returned, else the exit status of the
// ending that its failure led to.
inline std::optional<int> runPhaseOn(RunState& state, const std::function<void(RunState&)>& phase) {
  if (runReportingFailures(state, [&] { phase(state); })) {
    return std::nullopt;
  }
  return endProgram(state);
}

}  // namespace arealist::testing
