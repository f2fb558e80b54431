#include <windows.h>

#include "host/standard_output.h"

namespace arealist {

bool standardOutputIsTerminal() {
  HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // Only a console has a console mode: a file, a pipe or no handle at all refuse it.
  return output != nullptr && output != INVALID_HANDLE_VALUE &&
         ::GetConsoleMode(output, &mode) != 0;
}

}  // namespace arealist
