// The program's single flow of control: start-up (tables, memory for the store, the
// store's set-up), then the phases in their fixed order with one status row each,
// the completion line and the ending.
#pragma once

#include "driver/run_state.h"

namespace arealist {

// Runs the program on `platform`; returns the exit status (0 complete, 1 failed).
int runProgram(Platform platform);

void startUp(RunState& state);
[[noreturn]] void runPhases(RunState& state);

}  // namespace arealist
