// The console's control events that cut a run short on Windows: Ctrl-C, Ctrl-Break,
// the console window closed, the user logging off, the system shutting down.
//
// The system runs the handler on a thread of its own. While the console is held
// (from its opening to the ending), the handler first hands the console back (the
// keyboard's modes restored, the cursor on a fresh row below the screen), then
// has the cleanup hook remove the new file of a half-written display file (it goes
// when the process ends and its handle closes), and then
// ends the process with STATUS_CONTROL_C_EXIT, as Windows ends a program without a
// handler (the handler ends it itself: wine's own ending of a Ctrl-C has exit status
// 0, which a scheduler would take for a complete run). After the ending only the
// cleanup is left to do. There is one ConsoleControl in a process.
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

  // What an event asks before the process ends: the handback (once) and the cleanup.
  // Answers FALSE, the event is not taken as handled; the handler that the system
  // calls then ends the process.
  static BOOL WINAPI onControlEvent(DWORD event);
};

}  // namespace arealist
