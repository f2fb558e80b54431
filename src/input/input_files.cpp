/*
 * Each function here gives a fixed result without opening a file: a highest conference of 1, one
 * group, an error context, the name unchanged, an empty string.
 */
#include "input/input_files.h"

#include "driver/run_state.h"

namespace arealist {

// Placeholders until the readers land.
std::string locateInputFile(RunState&, const std::string& name) { return name; }
void readBoardConfiguration(RunState& state) { state.MaxConference = 1; }
void readConfigurationFile(RunState& state) { state.Config.GroupCount = 1; }
void readConferenceDescriptions(RunState& state) {
  state.ErrorContext = "ERROR reading CONFDESC.DAT";
}
std::string readLengthPrefixedString(std::string_view, int, int) { return {}; }

}  // namespace arealist
