// The console of a run on a POSIX host (host/host_console.h): the terminal on
// standard output, the keyboard on standard input, the clock, the speaker and the
// simulated memory pool.
//
// Opening it takes the terminal's modes and switches the keyboard to single-key
// input when both standard input and standard output are a terminal, and arms the
// signal handlers that hand the terminal back when the run is cut short. The
// terminal's finish() (called by the ending) restores the modes; closing the
// console (destroying it) puts the signal dispositions back.
#pragma once

#include "host/host_console.h"
