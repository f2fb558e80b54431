#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "host/standard_output.h"
#include "host/win32/console_text_win32.h"

namespace arealist {
namespace {

// What prepareStandardOutput() changed, to be put back at exit.
UINT savedCodePage = 0;
WORD savedAttribute = 0;
std::streambuf* savedBuffer = nullptr;

void restoreConsole() {
  if (savedBuffer != nullptr) {
    std::cout.flush();
    std::cout.rdbuf(savedBuffer);
    ::SetConsoleTextAttribute(::GetStdHandle(STD_OUTPUT_HANDLE), savedAttribute);
  }
  if (savedCodePage != 0) {
    ::SetConsoleOutputCP(savedCodePage);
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
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!standardOutputIsTerminal() || ::GetConsoleScreenBufferInfo(output, &info) == 0) {
    return false;
  }
  if (savedCodePage == 0) {
    savedCodePage = ::GetConsoleOutputCP();
    std::atexit(restoreConsole);
  }
  // For the messages on standard error, which the C library hands over as bytes.
  ::SetConsoleOutputCP(CP_UTF8);
  if (savedBuffer == nullptr) {
    // Never destroyed: the C++ library flushes std::cout once more as the process ends.
    static auto* console = new ConsoleTextBuffer(output, info.wAttributes);
    std::cout.flush();
    savedAttribute = info.wAttributes;
    savedBuffer = std::cout.rdbuf(console);
  }
  return true;
}

}  // namespace arealist
