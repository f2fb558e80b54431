// Writing the display files: for the OutputSpec at state.CurrentOutput, the header
// file or board-name frame, then per group a title block, its header file and its
// conferences two to a row, in colour or plain, ordinary or RIP.
//
// The driver calls writeDisplayFile once per OutputSpec, with ErrorContext set to
// "ERROR writing " and the path. The file is written beside its path and put in
// place only after its last line, so a run that ends while writing it leaves the
// old file as it was. A failing store operation ends the run through
// reportServiceError; a display or header file that cannot be written or read
// throws UnexpectedFailure, for the driver's run-time failure handler.
#pragma once

#include <string>

namespace arealist {

struct RunState;

// Writes the display file of state.Config.OutputSpecs[state.CurrentOutput].
void writeDisplayFile(RunState& state);

// The blanks before a text of `length` characters centred in its frame: (80 -
// (length + 2)) / 2 rounded down, at least 1.
int centringIndent(int length);

// Removes the four-character colour codes "@XX@" of a header line, as far as they
// follow one another from its first "@": the search restarts from the start after
// each removal and stops for the line at the first "@" that opens no code.
std::string stripColourCodes(std::string line);

}  // namespace arealist
