/*
 * Keeps what a control event must do before the process ends in one shared state behind a mutex,
 * since the system runs the handler on its own thread. The run's thread sets the handback and the
 * cleanup; the handler runs them under the same lock and then exits the process.
 */
#include "host/win32/console_control_win32.h"

#include <mutex>
#include <utility>

namespace arealist {
namespace {

struct ControlState {
  std::mutex lock;
  bool holding = false;
  std::function<void()> handBack;
  void (*cleanup)() noexcept = nullptr;
};

ControlState& state() {
  static ControlState shared;
  return shared;
}

BOOL WINAPI endOnControlEvent(DWORD event) {
  ConsoleControl::onControlEvent(event);
  ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace

ConsoleControl::ConsoleControl() {
  ::SetConsoleCtrlHandler(endOnControlEvent, TRUE);
}

ConsoleControl::~ConsoleControl() {
  ::SetConsoleCtrlHandler(endOnControlEvent, FALSE);
  // Taking the lock waits for an event still inside onControlEvent, so its handback is not
  // destroyed while it runs.
  std::lock_guard<std::mutex> guard(state().lock);
  state().holding = false;
  state().handBack = nullptr;
  state().cleanup = nullptr;
}

void ConsoleControl::holdConsole(std::function<void()> handBack) {
  std::lock_guard<std::mutex> guard(state().lock);
  state().handBack = std::move(handBack);
  state().holding = true;
}

void ConsoleControl::releaseConsole() {
  std::lock_guard<std::mutex> guard(state().lock);
  state().holding = false;
}

void ConsoleControl::setCleanup(void (*cleanup)() noexcept) {
  std::lock_guard<std::mutex> guard(state().lock);
  state().cleanup = cleanup;
}

BOOL WINAPI ConsoleControl::onControlEvent(DWORD) {
  std::lock_guard<std::mutex> guard(state().lock);
  if (state().holding) {
    // Cleared before the call, so a second event skips the handback. The handback runs with the
    // lock held and must not call back into ConsoleControl, as the mutex is not recursive.
    state().holding = false;
    if (state().handBack) {
      state().handBack();
    }
  }
  if (state().cleanup != nullptr) {
    state().cleanup();
  }
  return FALSE;
}

}  // namespace arealist
