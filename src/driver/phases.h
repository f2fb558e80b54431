// The phases of a run as the driver carries them out on its run state: each hands
// its Part the parts of the state that the Part reads or fills, and keeps what the
// Part gives back. A failure goes up to the driver's one failure handler.
#pragma once

#include <string>

#include "driver/run_state.h"

namespace arealist {

// Sets the ConferenceStore up with StoreBudget and Element; ECode gets the result.
void setUpStorePhase(RunState& state);
// The name to open the input file `name` by.
std::string locatePhase(RunState& state, const std::string& name);
// MAKEWILD.DAT: BoardName, shown on row 6 in the colour in force, MaxConference and
// InputAccessMode; BoardFileHandle while the file is open.
void boardConfigurationPhase(RunState& state);
// AREALIST.CFG into Config.
void configurationFilePhase(RunState& state);
// CONFDESC.DAT into the ConferenceStore, with ErrorContext "ERROR reading
// CONFDESC.DAT" from its start.
void conferenceDescriptionsPhase(RunState& state);
// The display file of OutputSpec CurrentOutput, written and finished: it waits to be
// put in place.
void displayFilePhase(RunState& state);
// The display file written first of those that wait, number OutputsInPlace + 1, put
// in place of its old file, its bytes on the disk.
void displayInPlacePhase(RunState& state);
// The folders of the display files written, each flushed once, so that the files put
// in place are still in place after a crash that follows the completion line.
void displayFoldersPhase(RunState& state);

}  // namespace arealist
