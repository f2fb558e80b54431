// The process's standard output as the preview program writes to it: whether it is a
// terminal, and readying it for the preview's UTF-8 text and ECMA-48 colours. Nothing
// else of the host is asked. Each host defines both once
// (host/posix/stdout_posix.cpp, host/win32/stdout_win32.cpp).
#pragma once

namespace arealist {

// True when standard output is a terminal; false for a file, a pipe or a closed
// output.
bool standardOutputIsTerminal();

// Readies standard output (std::cout) for UTF-8 text, and a terminal for ECMA-48
// sequences; true when standard output is a terminal that shows them. A POSIX
// terminal takes both as it is. On a Windows console, std::cout draws the text with
// the console's own calls, the sequences as the console's cell attributes and cursor
// moves (host/win32/console_text_win32.h), whatever sequences the console itself
// takes; the console's colours and code page are put back when the process exits.
bool prepareStandardOutput();

}  // namespace arealist
