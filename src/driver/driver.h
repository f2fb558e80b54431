// The program's single flow of control: start-up (tables, memory for the store, the
// store's set-up), then the phases in their fixed order with one status row each,
// the completion line and the ending.
//
// Every run ends in endProgram, which throws ProgramEnded; runProgram is the one
// place that catches it, and the one place where unexpected failures (and running
// out of memory) are caught and handed to the failure handler.
#pragma once

#include <functional>
#include <string>

#include "driver/run_state.h"
#include "input/input_files.h"
#include "output/display_files.h"

namespace arealist {

// The work of the other rooms that the driver sequences. Each member defaults to the
// real operation; tests put their own in to drive the screen rows and the failure
// paths without real files.
struct Phases {
  std::function<void(RunState&)> setUpStore = [](RunState& state) {
    state.store.storeControl(kStoreSetUp, state.StoreInUse, state.StoreBudget, state.Element,
                             state.ECode);
  };
  std::function<std::string(RunState&, const std::string&)> locateInputFile =
      arealist::locateInputFile;
  std::function<void(RunState&)> readBoardConfiguration = arealist::readBoardConfiguration;
  std::function<void(RunState&)> readConfigurationFile = arealist::readConfigurationFile;
  std::function<void(RunState&)> readConferenceDescriptions = arealist::readConferenceDescriptions;
  std::function<void(RunState&)> writeDisplayFile = arealist::writeDisplayFile;
};

// Runs the program on `platform`; returns the exit status (0 complete, 1 failed).
int runProgram(Platform platform, const Phases& phases = Phases{});
// Runs the program on a state the caller built and can look at afterwards.
int runProgram(RunState& state, const Phases& phases = Phases{});

// Creates the tables, sets the store's memory aside, sets the store up, then runs
// the phases. Ends the run; never returns.
[[noreturn]] void startUp(RunState& state, const Phases& phases = Phases{});
// The screen, the phases with their status rows, the completion line, the ending.
[[noreturn]] void runPhases(RunState& state, const Phases& phases = Phases{});

// The banner's three lines.
inline constexpr const char* kBannerLine1 =
    " AREALIST version 1.30, for Wildcat 3.x BBS data files ";
inline constexpr const char* kBannerLine2 = " Free software from the AREALIST project ";
inline constexpr const char* kBannerLine3 = " Written by the AREALIST developers ";

}  // namespace arealist
