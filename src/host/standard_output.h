// Whether the process's standard output is a terminal. The preview program asks it to
// choose between colour and plain text; nothing else of the host is asked. Each host
// defines it once (host/posix/stdout_posix.cpp).
#pragma once

namespace arealist {

// True when standard output is a terminal; false for a file, a pipe or a closed
// output.
bool standardOutputIsTerminal();

}  // namespace arealist
