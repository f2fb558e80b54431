/*
 * Tells whether standard output is a terminal; preparing it changes nothing and gives the same
 * answer.
 */
#include "host/standard_output.h"

#include <unistd.h>

namespace arealist {

bool standardOutputIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

bool prepareStandardOutput() {
  return standardOutputIsTerminal();
}

}  // namespace arealist
