// The process's standard output as the preview program writes to it: whether it is a
// terminal, and readying it for the preview's UTF-8 text and ECMA-48 colours. Nothing
// else of the host is asked. Each host defines both once
// (host/posix/stdout_posix.cpp, host/win32/stdout_win32.cpp).
#pragma once

namespace arealist {

// True when standard output is a terminal; false for a file, a pipe or a closed
// output.
bool standardOutputIsTerminal();

// Readies standard output for UTF-8 text, and a terminal for ECMA-48 sequences; true
// when standard output is a terminal that shows them. A POSIX terminal takes both as
// it is. A Windows console is switched to the UTF-8 code page and to virtual-terminal
// processing, and both are put back when the process exits; the C library's standard
// output passes the bytes on as they are. A console without virtual-terminal
// processing still gets UTF-8, and false.
bool prepareStandardOutput();

}  // namespace arealist
