#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "host/standard_output.h"

namespace arealist {
namespace {

constexpr std::size_t kOutputBuffer = 1 << 16;

// What prepareStandardOutput() changed, to be put back at exit.
UINT savedCodePage = 0;
DWORD savedMode = 0;
bool modeChanged = false;

void restoreConsole() {
  if (savedCodePage != 0) {
    ::SetConsoleOutputCP(savedCodePage);
  }
  if (modeChanged) {
    ::SetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), savedMode);
  }
}

}  // namespace

bool standardOutputIsTerminal() {
  HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // Only a console has a console mode: a file, a pipe or no handle at all refuse it.
  return output != nullptr && output != INVALID_HANDLE_VALUE &&
         ::GetConsoleMode(output, &mode) != 0;
}

bool prepareStandardOutput() {
  HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!standardOutputIsTerminal() || ::GetConsoleMode(output, &mode) == 0) {
    return false;
  }
  if (savedCodePage == 0) {
    savedCodePage = ::GetConsoleOutputCP();
    std::atexit(restoreConsole);
  }
  ::SetConsoleOutputCP(CP_UTF8);
  // The C library's text mode would widen each byte on its own on the way to the
  // console; in binary mode the bytes reach the console, which reads them as UTF-8,
  // and a full buffer hands them over in large pieces, so that hardly a character is
  // ever cut between two writes.
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
  std::setvbuf(stdout, nullptr, _IOFBF, kOutputBuffer);
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
    return true;
  }
  if (::SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
    return false;
  }
  savedMode = mode;
  modeChanged = true;
  return true;
}

}  // namespace arealist
