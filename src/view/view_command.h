// The command line of arealist-view: `arealist-view [--plain | --html] FILE...`.
// `runView` does all the program's work on what `main` hands it, so the whole command
// is tested with strings: the arguments, the environment's answers and the file loader
// come in, standard output and standard error go out to streams.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "view/display_load.h"

namespace arealist {

inline constexpr int kViewShown = 0;
inline constexpr int kViewFileUnreadable = 1;
inline constexpr int kViewUsageError = 2;

struct ViewEnvironment {
  bool outputIsTerminal = false;
  std::string noColour;  // the value of NO_COLOR, empty when unset
  std::function<LoadedDisplayFile(const std::string&)> load = loadDisplayFile;
};

// Runs the command with `arguments` (without the program name). Returns the exit
// status: 0 every file shown, 1 a file could not be read or was refused (a one-line
// message on `err` names it and the reason; the other files are still shown), 2 a
// usage error (a one-line message on `err`, nothing shown).
int runView(const std::vector<std::string>& arguments, const ViewEnvironment& environment,
            std::ostream& out, std::ostream& err);

// The name a page is titled with: the last component of `path`, whose components
// are parted by "/" or, as in the board's own DOS names, by "\".
std::string fileNameOf(const std::string& path);

}  // namespace arealist
