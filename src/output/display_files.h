// Writing the display files: for the OutputSpec at state.CurrentOutput, the header
// file or board-name frame, then per group a title block, its header file and its
// conferences two to a row, in colour or plain, ordinary or RIP.
#pragma once

#include <string>

namespace arealist {

struct RunState;

// Writes the display file of state.Config.OutputSpecs[state.CurrentOutput].
void writeDisplayFile(RunState& state);

// Gathers the lines of group state.CurrentGroup into store elements
// 1..state.SelectionCount, in display order.
void selectGroupLines(RunState& state);

// Removes the four-character colour codes "@XX@" of a header line, as far as they
// follow one another from its first "@".
std::string stripColourCodes(std::string line);

}  // namespace arealist
