#include "host/stdout.h"

#include <unistd.h>

namespace arealist {

bool standardOutputIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

}  // namespace arealist
