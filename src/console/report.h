// The failure reports and the one ending of every run. Each report draws inside the
// frame, may sound the alarm and pause, and ends in endProgram; none returns.
//
// endProgram restores the console and throws ProgramEnded with the exit status (0
// after a complete run, 1 after a failure report); only the program's entry point
// catches it. Nothing else ends the process.
#pragma once

#include <cstdint>

namespace arealist {

struct RunState;

struct ProgramEnded {
  int exitStatus;
};

// An unexpected failure with `errorNumber`, in force once the input files have been
// located; numbers above 69 go on to the disk failure display.
[[noreturn]] void reportRuntimeError(RunState& state, std::int16_t errorNumber);
// A file or store operation returned the failing state.ECode.
[[noreturn]] void reportServiceError(RunState& state);
// A reader rejected its input: state.FailureText and state.BadLine are set.
[[noreturn]] void reportFatal(RunState& state);
// Two tones, 660 Hz then 550 Hz, two ticks each.
void playAlarm(RunState& state);
// Where every unexpected failure arrives (the entry point catches them). Inside the
// handler's window it is reported by reportRuntimeError; outside it, or while a
// failure display runs, the run goes straight to the ending with exit status 1. A
// failure inside the report itself also goes straight to the ending, so the report
// never runs twice.
[[noreturn]] void handleUnexpectedFailure(RunState& state, std::int16_t errorNumber);
// The common ending: handler off, files closed, store released, screen reset. A
// failure inside one of its steps is ignored and the ending goes on; the terminal is
// always finished.
[[noreturn]] void endProgram(RunState& state);

}  // namespace arealist
