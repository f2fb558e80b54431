// Whether the process's standard output is a terminal (on Windows, a console). The
// preview program asks it to choose between colour and plain text; nothing else of
// the host is asked. Each host layer implements it (library arealist_stdout).
#pragma once

namespace arealist {

// True when standard output is a terminal; false for a file, a pipe or a closed
// output.
bool standardOutputIsTerminal();

}  // namespace arealist
