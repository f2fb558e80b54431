// The readers of the three input files: finding them (current directory, then
// PATH), MAKEWILD.DAT (board name, highest conference, input access mode),
// AREALIST.CFG (the configuration tables) and CONFDESC.DAT (one ConferenceLine per
// named conference into the ConferenceStore). Each fills its part of the run state
// or ends the run through a failure report.
#pragma once

#include <string>
#include <string_view>

namespace arealist {

struct RunState;

// The name by which the file `name` is to be opened: the bare name when it is in the
// current directory, else drive, directory and name. Not found: the run ends.
std::string locateInputFile(RunState& state, const std::string& name);

// Reads MAKEWILD.DAT: BoardName (shown on row 6), MaxConference, InputAccessMode.
void readBoardConfiguration(RunState& state);

// Reads AREALIST.CFG into state.Config.
void readConfigurationFile(RunState& state);

// Reads CONFDESC.DAT into the ConferenceStore.
void readConferenceDescriptions(RunState& state);

// A string stored as a length byte and its characters at 1-based `position` of
// `buffer`; empty when the length is 0 or above `maximum`.
std::string readLengthPrefixedString(std::string_view buffer, int position, int maximum);

}  // namespace arealist
