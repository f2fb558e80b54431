// The console's control events that cut a run short on Windows: Ctrl-C, Ctrl-Break,
// the console window closed, the user logging off, the system shutting down.
//
// The system runs the handler on a thread of its own. While the console is held
// (from its opening to the ending), the handler first hands the console back (the
// keyboard's modes restored, the cursor on a fresh row below the screen), then
// removes a half-written temporary display file through the cleanup hook, and then
// leaves the event to the system, which ends the process with STATUS_CONTROL_C_EXIT
// as it does for a program without a handler. After the ending only the cleanup is
// left to do. There is one ConsoleControl in a process.
#pragma once

#include <windows.h>

#include <functional>

namespace arealist {

class ConsoleControl {
 public:
  // Installs the handler.
  ConsoleControl();
  // Removes it.
  ~ConsoleControl();
  ConsoleControl(const ConsoleControl&) = delete;
  ConsoleControl& operator=(const ConsoleControl&) = delete;

  // From now on a control event runs `handBack` first (once).
  void holdConsole(std::function<void()> handBack);
  // The ending has handed the console back itself. Waits for a handback under way.
  void releaseConsole();
  // Run by every control event before the process ends. Null for none.
  void setCleanup(void (*cleanup)() noexcept);

  // What the system calls: does what the event asks before the process ends, and
  // answers FALSE so that the system's own handling then ends it.
  static BOOL WINAPI onControlEvent(DWORD event);
};

}  // namespace arealist
