// A whole run on a board whose three input files and one header file come from the
// fuzzer's bytes (the board input of fuzz_board.h).
#include <string_view>

#include "fuzz_board.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  arealist::fuzz::runBoard(arealist::fuzz::boardFromInput(input));
  return 0;
}
