#include "output/display_files.h"

#include "driver/run_state.h"

namespace arealist {

// Placeholders until the writer lands.
void writeDisplayFile(RunState&) {}
void selectGroupLines(RunState& state) { state.SelectionCount = 0; }
std::string stripColourCodes(std::string line) { return line; }

}  // namespace arealist
