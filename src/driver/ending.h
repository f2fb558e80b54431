// How every run ends: the one place where the failures that the Parts throw are
// caught and handed to their report, and the one ending, which hands the host back
// and gives the exit status.
#pragma once

#include <functional>

#include "driver/run_state.h"

namespace arealist {

// Runs `work` (the whole run, or one phase of it in a test). A failure it throws is
// reported here: a ServiceFailure by the ECode report, a FatalInputFailure by the
// fatal input report, and anything else, inside the window in which the run-time
// handler is armed (from the location of the input files on), by the run-time
// failure report with its ErrorNumber (7 for memory that ran out, 5 for a library
// call that refused what it was asked); outside that window, or while a report
// runs, it ends the run unreported. A failure inside
// a report ends the run without a second report. Before a failure is reported,
// `beforeReport` runs when it is given (the driver settles the display files there);
// a failure it throws is the one reported, in place of the first: it belongs to work
// done before. Returns true when `work` returned, false when a failure is to end the
// run.
bool runReportingFailures(RunState& state, const std::function<void()>& work,
                          const std::function<void()>& beforeReport = {});

// The common ending: the run-time handler off, the text files closed (an unfinished
// display file abandoned), the store released when it is in use, a still-open
// MAKEWILD.DAT closed, the screen reset (window, cursor below the frame, white on
// black, a line break) and the terminal finished (after a quiet run that succeeded,
// without writing a screen that no terminal shows). A failure inside one of its steps is
// ignored and the ending goes on. Returns the exit status: 0 after a complete run, 1
// after a failure.
int endProgram(RunState& state) noexcept;

}  // namespace arealist
