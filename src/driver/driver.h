// The program's single flow of control: start-up (tables, memory for the store, the
// store's set-up), then the phases in their fixed order with one status row each,
// the completion line and the ending.
//
// runProgram is the one place where a run's failures are caught (through
// runReportingFailures, ending.h) and the one caller of the ending, whose exit status
// it returns.
#pragma once

#include <functional>
#include <string>

#include "driver/phases.h"
#include "driver/run_state.h"

namespace arealist {

// Runs a reading phase's own work.
inline void doReadingPhaseWork(const ReadingPhase& phase, ReadingParts& parts) {
  phase.work(parts);
}

// The work of the other rooms that the driver sequences. Each member defaults to the
// real phase; tests put their own in to drive the screen rows and the failure paths
// without real files. The reading phases' rows, texts and contexts are those of
// kReadingPhases whatever work is put in.
struct Phases {
  std::function<void(RunState&)> setUpStore = setUpStorePhase;
  std::function<std::string(RunState&, const std::string&)> locateInputFile = locatePhase;
  std::function<void(const ReadingPhase&, ReadingParts&)> readInputFile = doReadingPhaseWork;
  std::function<void(RunState&)> writeDisplayFile = displayFilePhase;
  std::function<void(RunState&)> putDisplayFileInPlace = displayInPlacePhase;
  std::function<void(RunState&)> flushDisplayFolders = displayFoldersPhase;
};

// Runs the program on `platform`; returns the exit status (0 complete, 1 failed).
int runProgram(Platform platform, const Phases& phases = Phases{});
// Runs the program on a state the caller built and can look at afterwards.
int runProgram(RunState& state, const Phases& phases = Phases{});

// Creates the tables, sets the store's memory aside, sets the store up, then runs
// the phases. Returns early, having shown its line, when the memory cannot be set
// aside; a failure of any step is thrown.
void startUp(RunState& state, const Phases& phases = Phases{});
// The screen, the phases with their status rows and the completion line.
void runPhases(RunState& state, const Phases& phases = Phases{});

// Writes display file CurrentOutput as the run writes it: in its context ("ERROR
// writing " and its path), its "Writing:" row shown while it is written and repainted
// once it waits, finished, to be put in place.
void runWritingPhase(RunState& state, const Phases& phases);

// Puts the display files that wait in place, the first written first. Each is put in
// place in the context of its own name ("ERROR writing " and its path); the context
// in force is given back afterwards. When one fails, the screen is made to show what
// it showed when that file's writing ended (its "Writing:" row the last, in the
// active pair) before the failure goes up.
void putWrittenFilesInPlace(RunState& state, const Phases& phases);
// Before a failure is reported: the display file being written is given up, those
// written before it are put in place (a failure there goes up: it is the failure to
// report, since it belongs to work done before). The report then flushes the folders
// of the files put in place before it is drawn (ending.h).
void settleDisplayFiles(RunState& state, const Phases& phases);

// The banner's three lines.
inline constexpr const char* kBannerLine1 =
    " AREALIST version 1.30, for Wildcat 3.x BBS data files ";
inline constexpr const char* kBannerLine2 = " Free software from the AREALIST project ";
inline constexpr const char* kBannerLine3 = " Written by the AREALIST developers ";

}  // namespace arealist
