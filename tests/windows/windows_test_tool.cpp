// What the Windows end-to-end tests need of the system beside the program under test,
// run under wine from the test's shell:
//   windows_test_tool hold FILE
//       makes FILE (it must not be there) and holds it open as a live run holds its
//       new file (writing, deleting, sharing nothing); writes "held" and a line end to
//       standard output once it is held, and lets it go, leaving it behind as a killed
//       run would, when standard input ends.
//   windows_test_tool launch PIDFILE PROGRAM [ARGUMENTS...]
//       runs PROGRAM on this console and writes its process ID to PIDFILE (made anew);
//       its exit status is the program's. The tool itself outlives the console's
//       control events, so the status of the program is the one the shell sees.
//   windows_test_tool break PID
//   windows_test_tool close PID
//       delivers a Ctrl-Break, or the event of the console window being closed, to
//       process PID as the system's console delivers each: a thread of the process
//       started at the system's control routine (CtrlRoutine, exported by
//       kernelbase) with the event (CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT); waits until
//       that thread or the process has ended, and says how long the process took.
//       (Wine's GenerateConsoleCtrlEvent sends a Ctrl-C alone, and wine sends no
//       event when its console is closed.)
// Exit status 0 on success, 2 for a usage error, 1 with a message for a failure.
#include <windows.h>
// After windows.h:
#include <psapi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

int failed(const char* what) {
  std::fprintf(stderr, "windows_test_tool: %s failed (error %lu)\n", what, ::GetLastError());
  return 1;
}

// Takes every control event, so that the tool outlives those sent to its console.
BOOL WINAPI takeEvent(DWORD) {
  return TRUE;
}

// A command line's quoted argument, as CommandLineToArgvW reads it back.
std::wstring quotedArgument(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

int hold(const wchar_t* path) {
  HANDLE file = ::CreateFileW(path, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return failed("making the file");
  }
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  char byte = 0;
  DWORD got = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) != 0 && got != 0) {
  }
  ::CloseHandle(file);
  return 0;
}

int launch(int argc, wchar_t** argv) {
  std::wstring commandLine;
  for (int i = 3; i < argc; ++i) {
    commandLine += (i > 3 ? L" " : L"") + quotedArgument(argv[i]);
  }
  ::SetConsoleCtrlHandler(takeEvent, TRUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Held until its process ID is written, so that whoever waits for the program's
  // screen finds the ID there.
  if (::CreateProcessW(argv[3], commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                       nullptr, nullptr, &startup, &process) == 0) {
    return failed("starting the program");
  }
  HANDLE pidFile = ::CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  const std::string pid = std::to_string(process.dwProcessId) + "\n";
  DWORD put = 0;
  if (pidFile == INVALID_HANDLE_VALUE ||
      ::WriteFile(pidFile, pid.data(), static_cast<DWORD>(pid.size()), &put, nullptr) == 0) {
    ::TerminateProcess(process.hProcess, 1);
    return failed("writing the process ID");
  }
  ::CloseHandle(pidFile);
  ::ResumeThread(process.hThread);
  ::CloseHandle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  ::GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}

// The address of kernelbase's CtrlRoutine in process `process`: the routine's offset
// in this process's kernelbase, from the base of the one loaded there.
LPTHREAD_START_ROUTINE remoteControlRoutine(HANDLE process) {
  HMODULE own = ::GetModuleHandleW(L"kernelbase.dll");
  FARPROC routine = own != nullptr ? ::GetProcAddress(own, "CtrlRoutine") : nullptr;
  if (routine == nullptr) {
    return nullptr;
  }
  HMODULE modules[512] = {};
  DWORD bytes = 0;
  if (::EnumProcessModules(process, modules, sizeof modules, &bytes) == 0) {
    return nullptr;
  }
  for (DWORD i = 0; i < bytes / sizeof(HMODULE); ++i) {
    wchar_t name[MAX_PATH] = {};
    if (::GetModuleBaseNameW(process, modules[i], name, MAX_PATH) != 0 &&
        _wcsicmp(name, L"kernelbase.dll") == 0) {
      const auto offset =
          reinterpret_cast<std::uintptr_t>(routine) - reinterpret_cast<std::uintptr_t>(own);
      return reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<std::uintptr_t>(modules[i]) +
                                                      offset);
    }
  }
  return nullptr;
}

int deliverEvent(DWORD pid, DWORD event) {
  HANDLE process =
      ::OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                        PROCESS_VM_READ | PROCESS_VM_WRITE | SYNCHRONIZE,
                    FALSE, pid);
  if (process == nullptr) {
    return failed("opening the program's process");
  }
  LPTHREAD_START_ROUTINE routine = remoteControlRoutine(process);
  if (routine == nullptr) {
    return failed("finding CtrlRoutine in the program");
  }
  HANDLE thread =
      ::CreateRemoteThread(process, nullptr, 0, routine,
                           reinterpret_cast<void*>(static_cast<std::uintptr_t>(event)), 0, nullptr);
  if (thread == nullptr) {
    return failed("starting the control thread");
  }
  const ULONGLONG started = ::GetTickCount64();
  HANDLE both[] = {thread, process};
  ::WaitForMultipleObjects(2, both, FALSE, INFINITE);
  if (::WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
    // For the record, not for the test: the system gives a closing console 5 seconds.
    std::printf("the program ended %llu ms after the event\n", ::GetTickCount64() - started);
  }
  ::CloseHandle(thread);
  ::CloseHandle(process);
  return 0;
}

int usage() {
  std::fputs(
      "usage: windows_test_tool hold FILE | launch PIDFILE PROGRAM [ARGUMENTS...] | "
      "break PID | close PID\n",
      stderr);
  return 2;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 3) {
    return usage();
  }
  const std::wstring command = argv[1];
  if (command == L"hold" && argc == 3) {
    return hold(argv[2]);
  }
  if (command == L"launch" && argc >= 4) {
    return launch(argc, argv);
  }
  const DWORD pid = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
  if (command == L"break" && argc == 3) {
    return deliverEvent(pid, CTRL_BREAK_EVENT);
  }
  if (command == L"close" && argc == 3) {
    return deliverEvent(pid, CTRL_CLOSE_EVENT);
  }
  return usage();
}
