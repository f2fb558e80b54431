#include "driver/run_state.h"
#include "input/input_files.h"

namespace arealist {

// Placeholders until the board configuration reader lands.
void readBoardConfiguration(RunState& state) { state.MaxConference = 1; }
std::string readLengthPrefixedString(std::string_view, int, int) { return {}; }

}  // namespace arealist
