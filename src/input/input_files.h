// The readers of the three input files: finding them (current directory, then
// PATH), MAKEWILD.DAT (board name, highest conference, input access mode),
// AREALIST.CFG (the configuration tables) and CONFDESC.DAT (one ConferenceLine per
// named conference into the ConferenceStore). Each fills its part of the run state
// or ends the run through a failure report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace arealist {

struct RunState;

// The name by which the file `name` is to be opened: the bare name when it is in the
// current directory, else drive, directory and name. Not found: the run ends.
std::string locateInputFile(RunState& state, const std::string& name);

// Reads MAKEWILD.DAT: BoardName (shown on row 6), MaxConference, InputAccessMode.
// Returns with the file closed and BoardFileHandle 0, or ends the run: a failing file
// service through reportServiceError, no usable highest conference number (0 or above
// 1000) through reportFatal with the file still open (the ending closes it).
void readBoardConfiguration(RunState& state);

// The DOS open mode for both Wildcat files: 66 (read and write, deny none) from DOS
// 3.00 on (`dosVersion` above 299), else 2 (read and write, compatibility sharing).
std::int16_t inputAccessModeFor(std::int16_t dosVersion);

// Reads AREALIST.CFG into state.Config.
void readConfigurationFile(RunState& state);

// Reads CONFDESC.DAT into the ConferenceStore: records 0 to MaxConference of 600
// bytes, one ConferenceLine per named conference at element n + 1000 of store 1. The
// first short record ends the reading without a message; a failing file or store
// operation ends the run through reportServiceError.
void readConferenceDescriptions(RunState& state);

// The size of one CONFDESC.DAT record.
inline constexpr std::int16_t kConferenceRecordSize = 600;

}  // namespace arealist
