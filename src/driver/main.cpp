// The program's entry point: no arguments are read; the host's console, keyboard,
// clock, speaker, memory pool and file system drive one run.
#include <memory>

#include "driver/driver.h"
#include "host/host.h"

int main() {
  std::unique_ptr<arealist::Host> host = arealist::openDefaultHost();
  return arealist::runProgram({host->terminal(), host->keyboard(), host->clock(), host->speaker(),
                               host->memory(), host->files()});
}
