#include "console/report.h"

#include "driver/run_state.h"

namespace arealist {

// Placeholder until the failure reports land.
void reportRuntimeError(RunState& state, std::int16_t errorNumber) {
  state.ErrorNumber = errorNumber;
  state.FailureReported = true;
  endProgram(state);
}
void reportServiceError(RunState& state) {
  state.FailureReported = true;
  endProgram(state);
}
void reportFatal(RunState& state) {
  state.FailureReported = true;
  endProgram(state);
}
void playAlarm(RunState&) {}
void endProgram(RunState& state) {
  state.platform.terminal.finish();
  throw ProgramEnded{state.FailureReported ? 1 : 0};
}

}  // namespace arealist
