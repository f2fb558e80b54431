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

// The work of the other rooms that the driver sequences. Each member defaults to the
// real phase; tests put their own in to drive the screen rows and the failure paths
// without real files.
struct Phases {
  std::function<void(RunState&)> setUpStore = setUpStorePhase;
  std::function<std::string(RunState&, const std::string&)> locateInputFile = locatePhase;
  std::function<void(RunState&)> readBoardConfiguration = boardConfigurationPhase;
  std::function<void(RunState&)> readConfigurationFile = configurationFilePhase;
  std::function<void(RunState&)> readConferenceDescriptions = conferenceDescriptionsPhase;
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

// Sets the ConferenceStore's memory aside: `storeBudget` is the free pool less the
// program's reserve of 65,536 bytes, and the pool gives that and 16 bytes more back.
// False when the pool is no larger than the reserve or does not shrink as asked.
bool setStoreMemoryAside(MemoryPool& memory, std::int32_t& storeBudget);

// The banner's three lines.
inline constexpr const char* kBannerLine1 =
    " AREALIST version 1.30, for Wildcat 3.x BBS data files ";
inline constexpr const char* kBannerLine2 = " Free software from the AREALIST project ";
inline constexpr const char* kBannerLine3 = " Written by the AREALIST developers ";

}  // namespace arealist
