#include "driver/run_state.h"
#include "input/input_files.h"

namespace arealist {

// Placeholder until the location lands.
std::string locateInputFile(RunState&, const std::string& name) {
  return name;
}

}  // namespace arealist
