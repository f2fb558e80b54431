#include "driver/run_state.h"
#include "input/input_files.h"

namespace arealist {

// Placeholder until the conference description reader lands.
void readConferenceDescriptions(RunState& state) {
  state.ErrorContext = "ERROR reading CONFDESC.DAT";
}

}  // namespace arealist
