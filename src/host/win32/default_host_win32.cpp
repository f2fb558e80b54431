// The Windows host (host/host.h): the terminal on the console's screen buffer when
// standard output is a console (else the kept screen, written to standard output at
// the end), the keyboard on the console's input, the clock, the speaker, the
// simulated memory pool and the file system.
//
// Opening it turns off the system's dialogs for failing drives, arms the control
// handler (which removes a half-written display file's new file when Ctrl-C,
// Ctrl-Break or a closed window ends the run) and then switches the console's input
// modes for the run; the terminal's finish() (called by the ending) restores the
// modes and lets the handler go.
#include <windows.h>

#include "host/host.h"
#include "host/simulated_memory_pool.h"
#include "host/win32/clock_win32.h"
#include "host/win32/console_control_win32.h"
#include "host/win32/console_device_win32.h"
#include "host/win32/error_mode_win32.h"
#include "host/win32/host_files_win32.h"
#include "host/win32/keyboard_win32.h"
#include "host/win32/long_paths_win32.h"
#include "host/win32/speaker_win32.h"
#include "host/win32/terminal_win32.h"
#include "host/win32/text_win32.h"
#include "host/win32/win32_errors.h"

namespace arealist {
namespace {

bool isConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetConsoleMode(handle, &mode) != 0;
}

// The screen is drawn on the console's screen buffer when standard output is that
// console; anything else standard output is gets the kept screen.
HANDLE screenOutput(const ConsoleDevice& console) {
  HANDLE standardOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (isConsoleHandle(standardOutput) && console.opened()) {
    return console.handle();
  }
  return standardOutput;
}

class Win32Host : public Host {
 public:
  Win32Host()
      : setup_(probeConsoleSetup(screenOutput(consoleOutput_))),
        terminal_(setup_),
        modes_(consoleInput_.handle()),
        keysOn_(terminal_.drawsOnConsole() && modes_.available()),
        keyboard_(consoleInput_.handle(), keysOn_),
        speaker_(terminal_) {
    // A control event that ends the run leaves no half-written display file behind.
    control_.setCleanup(removePendingTempFiles);
    // Armed before the modes change, so no control event can leave them changed.
    control_.holdConsole([this] {
      terminal_.handBack();
      modes_.restore();
    });
    if (keysOn_) {
      modes_.enter();
    }
    terminal_.setFinishHook([this] {
      modes_.restore();
      control_.releaseConsole();
    });
  }

  ~Win32Host() override { terminal_.finish(); }

  Terminal& terminal() override { return terminal_; }
  Keyboard& keyboard() override { return keyboard_; }
  Clock& clock() override { return clock_; }
  Speaker& speaker() override { return speaker_; }
  MemoryPool& memory() override { return memory_; }
  HostFileSystem& files() override { return files_; }

 private:
  ConsoleControl control_;
  ConsoleDevice consoleOutput_{L"CONOUT$"};
  ConsoleDevice consoleInput_{L"CONIN$"};
  ConsoleSetup setup_;
  Win32Terminal terminal_;
  ConsoleInputModes modes_;
  bool keysOn_;
  Win32Keyboard keyboard_;
  Win32Clock clock_;
  Win32Speaker speaker_;
  SimulatedMemoryPool memory_;
  Win32FileSystem files_;
};

}  // namespace

std::unique_ptr<Host> openDefaultHost() {
  quietDriveErrors();
  return std::make_unique<Win32Host>();
}

std::unique_ptr<HostFileSystem> openDefaultFileSystem() {
  quietDriveErrors();
  return std::make_unique<Win32FileSystem>();
}

std::vector<std::string> programArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const int length = ::MultiByteToWideChar(CP_ACP, 0, argv[i], -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    if (length > 0) {
      ::MultiByteToWideChar(CP_ACP, 0, argv[i], -1, wide.data(), length);
    }
    // Without the terminating NUL that the count includes.
    wide.pop_back();
    arguments.push_back(wideToUtf8(wide));
  }
  return arguments;
}

HostResult enterWorkingDirectory(const std::string& path) {
  std::optional<std::wstring> wide = systemPathOf(path);
  if (!wide.has_value()) {
    return {HostError::kInvalidArgument};
  }
  if (::SetCurrentDirectoryW(wide->c_str()) == 0) {
    return {hostErrorFromWin32(::GetLastError())};
  }
  return {};
}

}  // namespace arealist
