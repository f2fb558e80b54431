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

// The size of one CONFDESC.DAT record and the longest name a record may give.
inline constexpr std::int16_t kConferenceRecordSize = 600;
inline constexpr int kConferenceNameWidth = 25;
// The length of a ConferenceLine.
inline constexpr int kConferenceLineLength = 33;

// The ConferenceLine of conference `number` (0 to 1000) named `name`: the name cut or
// blank-filled to 25 characters, " - # ", and the number as three digits with leading
// zeros (conference 7 gives "007"). Conference 1000 carries its own four digits:
// " - #1000" in characters 26-33, so that it never reads back as conference 0.
// A number outside 0 to 1000 is an internal misuse (UnexpectedFailure 5).
std::string formConferenceLine(std::string_view name, int number);
// The same, formed into `line` (made 33 characters long), for callers that reuse one
// buffer.
void formConferenceLine(std::string_view name, int number, std::string& line);

// The conference number that a ConferenceLine carries: characters 30-33 when
// character 30 is a digit (conference 1000), else characters 31-33. -1 when the line
// is shorter than 33 characters or those characters are not digits.
int conferenceLineNumber(std::string_view line);

// A string stored as a length byte and its characters at 1-based `position` of
// `buffer`; empty when the length is 0 or above `maximum`. The characters are taken
// byte for byte. A string that would run past the end of the buffer is an internal
// misuse (UnexpectedFailure 5): the readers always pass buffers of their full size.
std::string readLengthPrefixedString(std::string_view buffer, int position, int maximum);
// The same as a view into `buffer`.
std::string_view lengthPrefixedView(std::string_view buffer, int position, int maximum);

}  // namespace arealist
