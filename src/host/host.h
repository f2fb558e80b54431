// The host the program runs on, opened once by its entry point: the console (the
// terminal on standard output, the keyboard on standard input, the clock, the
// speaker), the simulated memory pool and the file system.
//
// Which host it is, is the build's choice: each host's folder defines
// openDefaultHost() once (host/posix/default_host_posix.cpp), and the program links
// the one it is built for. Opening the host takes the terminal for the run (its modes,
// and the signals that would cut the run short); the terminal's finish(), called by
// the ending, hands it back; destroying the host puts everything back as it was.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/file_system.h"
#include "host/keyboard.h"
#include "host/memory_pool.h"
#include "host/speaker.h"
#include "host/terminal.h"

namespace arealist {

class Host {
 public:
  virtual ~Host() = default;
  virtual Terminal& terminal() = 0;
  virtual Keyboard& keyboard() = 0;
  virtual Clock& clock() = 0;
  virtual Speaker& speaker() = 0;
  virtual MemoryPool& memory() = 0;
  virtual HostFileSystem& files() = 0;
};

std::unique_ptr<Host> openDefaultHost();

// The file system of the default host alone, for work that draws no screen and
// reads no key (arealist --check): the console is left as it is.
std::unique_ptr<HostFileSystem> openDefaultFileSystem();

// The program's arguments, its name left out, as UTF-8 texts (Windows hands them over
// in its ANSI code page).
std::vector<std::string> programArguments(int argc, char** argv);

// Makes `path` (a host path) the process's working directory, as if the program had
// been started there (arealist -C); on a host with drives, its drive becomes the
// current drive too. Called before the host is opened.
HostResult enterWorkingDirectory(const std::string& path);

}  // namespace arealist
