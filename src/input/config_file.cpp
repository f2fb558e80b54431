#include "driver/run_state.h"
#include "input/input_files.h"

namespace arealist {

// Placeholder until the configuration reader lands.
void readConfigurationFile(RunState& state) {
  state.Config.GroupCount = 1;
}

}  // namespace arealist
