// A console device (CONOUT$, the active screen buffer, or CONIN$, the input buffer)
// opened for reading and writing and closed with its owner. Any process attached to
// a console can open them, whatever its standard handles are.
#pragma once

#include <windows.h>

namespace arealist {

class ConsoleDevice {
 public:
  // INVALID_HANDLE_VALUE as the handle when the process has no console.
  explicit ConsoleDevice(const wchar_t* name)
      : handle_(::CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr)) {}
  ~ConsoleDevice() {
    if (handle_ != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle_);
    }
  }
  ConsoleDevice(const ConsoleDevice&) = delete;
  ConsoleDevice& operator=(const ConsoleDevice&) = delete;

  HANDLE handle() const { return handle_; }
  bool opened() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

}  // namespace arealist
