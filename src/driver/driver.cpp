#include "driver/driver.h"

#include "console/report.h"
#include "input/input_files.h"
#include "output/display_files.h"

namespace arealist {

// Placeholder until the driver lands: the phases in order, then the ending.
int runProgram(Platform platform) {
  RunState state(platform);
  try {
    startUp(state);
  } catch (const ProgramEnded& ended) {
    return ended.exitStatus;
  }
  return 1;
}

void startUp(RunState& state) { runPhases(state); }

void runPhases(RunState& state) {
  state.ConfigFilePath = locateInputFile(state, "AREALIST.CFG");
  state.BoardFilePath = locateInputFile(state, "MAKEWILD.DAT");
  state.DescriptionFilePath = locateInputFile(state, "CONFDESC.DAT");
  readBoardConfiguration(state);
  readConfigurationFile(state);
  readConferenceDescriptions(state);
  for (state.CurrentOutput = 1; state.CurrentOutput <= state.Config.OutputCount;
       ++state.CurrentOutput) {
    writeDisplayFile(state);
  }
  endProgram(state);
}

}  // namespace arealist
