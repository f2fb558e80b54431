#include "host/win32/host_files_win32.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "host/win32/text_win32.h"
#include "host/win32/win32_errors.h"

namespace arealist {
namespace {

// New-file names tried beside a replacement's target before giving up.
constexpr int kTempNames = 100;
// The most one ReadFile or WriteFile call is given.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

// The new files being written, for the control handler, which runs on a thread of its
// own. A new file is made and listed under the lock, and taken off the list under it
// in the same step that puts it in place or removes it, so the handler never misses
// one and never removes a file that has become a display file. Once the handler has
// run (`ending`), no new file is made. Never destroyed: the handler may run while the
// process exits.
struct PendingTemps {
  std::mutex lock;
  std::vector<std::wstring> paths;
  bool ending = false;

  void forget(const std::wstring& path) { std::erase(paths, path); }
};

PendingTemps& pendingTemps() {
  static auto* temps = new PendingTemps;
  return *temps;
}

// Deletes a new file that will not be put in place, and takes it off the list.
void removeTemp(const std::wstring& path) {
  PendingTemps& pending = pendingTemps();
  std::lock_guard<std::mutex> guard(pending.lock);
  ::DeleteFileW(path.c_str());
  pending.forget(path);
}

HostError lastError() {
  return hostErrorFromWin32(::GetLastError());
}

template <class T>
HostValue<T> failedValue(HostError error) {
  HostValue<T> result;
  result.error = error;
  return result;
}

bool isSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

bool isDirectory(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// What the system's file sharing lets others do while the file is open.
DWORD shareFlags(FileSharing sharing) {
  switch (sharing) {
    case FileSharing::kDenyAll:
      return 0;
    case FileSharing::kDenyWrite:
      return FILE_SHARE_READ;
    case FileSharing::kDenyRead:
      return FILE_SHARE_WRITE;
    case FileSharing::kCompatibility:
    case FileSharing::kDenyNone:
      break;
  }
  return FILE_SHARE_READ | FILE_SHARE_WRITE;
}

DWORD accessFlags(FileAccess access) {
  switch (access) {
    case FileAccess::kRead:
      return GENERIC_READ;
    case FileAccess::kWrite:
      return GENERIC_WRITE;
    case FileAccess::kReadWrite:
      break;
  }
  return GENERIC_READ | GENERIC_WRITE;
}

// The errors of a file held open by another program in a way that keeps it from being
// replaced now, but not for long.
bool isHeldOpen(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_USER_MAPPED_FILE;
}

// True when another program holds `path` open without delete sharing, so that it can
// be neither replaced nor renamed over. Asked before ReplaceFileW is tried, since a
// ReplaceFileW that fails may leave a file of its own behind on some systems.
bool heldWithoutDeleteSharing(const std::wstring& path) {
  HANDLE probe =
      ::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
  }
  ::CloseHandle(probe);
  return false;
}

// The target as the disk spells it: an existing file's last name in the case it has
// on the disk, so that replacing it keeps its name.
std::wstring spelledAsOnDisk(const std::wstring& target) {
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(target.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return target;
  }
  ::FindClose(search);
  std::size_t nameStart = target.size();
  while (nameStart > 0 && !isSeparator(target[nameStart - 1]) && target[nameStart - 1] != L':') {
    --nameStart;
  }
  std::wstring_view asked = std::wstring_view(target).substr(nameStart);
  std::wstring_view onDisk = found.cFileName;
  bool sameName =
      asked.size() == onDisk.size() &&
      ::CompareStringOrdinal(asked.data(), static_cast<int>(asked.size()), onDisk.data(),
                             static_cast<int>(onDisk.size()), TRUE) == CSTR_EQUAL;
  return sameName ? target.substr(0, nameStart) + found.cFileName : target;
}

// One try to put the closed new file in place; the Win32 error, 0 on success.
DWORD tryPutInPlace(const std::wstring& temp, const std::wstring& target) {
  constexpr DWORD kMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  if (::GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) {
    DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      return error;
    }
    return ::MoveFileExW(temp.c_str(), target.c_str(), kMoveFlags) != 0 ? 0 : ::GetLastError();
  }
  if (heldWithoutDeleteSharing(target)) {
    return ERROR_SHARING_VIOLATION;
  }
  if (::ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr) != 0) {
    return 0;
  }
  DWORD error = ::GetLastError();
  if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
    // The old file is gone and the new one is whole under its own name: it goes in
    // place as a new file would.
    return ::MoveFileExW(temp.c_str(), target.c_str(), kMoveFlags) != 0 ? 0 : ::GetLastError();
  }
  return error;
}

}  // namespace

Win32FileSystem::~Win32FileSystem() {
  while (!files_.empty()) {
    auto first = files_.begin();
    if (first->second.replacement.has_value()) {
      abandonReplacement(FileHandle{first->first});
    } else {
      close(FileHandle{first->first});
    }
  }
}

Win32FileSystem::OpenFile* Win32FileSystem::find(FileHandle handle) {
  auto it = files_.find(static_cast<int>(handle));
  return it == files_.end() ? nullptr : &it->second;
}

FileHandle Win32FileSystem::add(OpenFile file) {
  int number = nextHandle_++;
  files_.emplace(number, std::move(file));
  return FileHandle{number};
}

std::optional<std::string> Win32FileSystem::environment(const std::string& name) {
  std::optional<std::wstring> wideName = nameToWide(name);
  if (!wideName.has_value()) {
    return std::nullopt;
  }
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    DWORD length = ::GetEnvironmentVariableW(wideName->c_str(), value.data(),
                                             static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        return std::nullopt;
      }
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return wideToUtf8(value);
    }
    value.resize(length);
  }
}

HostValue<std::string> Win32FileSystem::workingDirectory() {
  HostValue<std::string> result;
  std::wstring directory(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data());
    if (length == 0) {
      result.error = lastError();
      return result;
    }
    if (length < directory.size()) {
      directory.resize(length);
      result.value = wideToUtf8(directory);
      return result;
    }
    directory.resize(length);
  }
}

HostValue<std::vector<std::string>> Win32FileSystem::listDirectory(const std::string& path) {
  using Listing = std::vector<std::string>;
  std::optional<std::wstring> directory = nameToWide(path);
  if (!directory.has_value()) {
    return failedValue<Listing>(HostError::kInvalidArgument);
  }
  std::wstring pattern = *directory;
  if (pattern.empty() || !isSeparator(pattern.back())) {
    pattern += L'\\';
  }
  pattern += L'*';
  HostValue<Listing> result;
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) {
      // A directory without a single entry (a drive's empty root).
      return result;
    }
    DWORD attributes = ::GetFileAttributesW(directory->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      // A file where a directory is wanted: the systems give different errors.
      return failedValue<Listing>(HostError::kPathNotFound);
    }
    return failedValue<Listing>(hostErrorFromWin32(error));
  }
  do {
    std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") {
      result.value.push_back(wideToUtf8(name));
    }
  } while (::FindNextFileW(search, &found) != 0);
  DWORD ended = ::GetLastError();
  ::FindClose(search);
  if (ended != ERROR_NO_MORE_FILES) {
    return failedValue<Listing>(hostErrorFromWin32(ended));
  }
  return result;
}

namespace {

// Which file a name leads to: the volume's serial number and the file's index on it,
// asked through a handle that reads nothing and lets every other open go on. Unknown
// (all zero) when the entry cannot be opened so.
FileIdentity identityOf(const std::wstring& path) {
  FileIdentity identity;
  HANDLE handle =
      ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return identity;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileInformationByHandle(handle, &information) != 0) {
    identity.volume = information.dwVolumeSerialNumber;
    identity.file =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  }
  ::CloseHandle(handle);
  return identity;
}

}  // namespace

HostValue<EntryInfo> Win32FileSystem::lookUp(const std::string& path) {
  std::optional<std::wstring> wide = nameToWide(path);
  if (!wide.has_value()) {
    return failedValue<EntryInfo>(HostError::kInvalidArgument);
  }
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (::GetFileAttributesExW(wide->c_str(), GetFileExInfoStandard, &data) == 0) {
    return failedValue<EntryInfo>(lastError());
  }
  HostValue<EntryInfo> result;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    result.value.kind = EntryKind::kDirectory;
  } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    result.value.kind = EntryKind::kOther;
  }
  result.value.size = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  result.value.identity = identityOf(*wide);
  return result;
}

HostValue<FileHandle> Win32FileSystem::open(const std::string& path, FileAccess access,
                                            FileSharing sharing) {
  std::optional<std::wstring> wide = nameToWide(path);
  if (!wide.has_value()) {
    return failedValue<FileHandle>(HostError::kInvalidArgument);
  }
  HANDLE handle = ::CreateFileW(wide->c_str(), accessFlags(access), shareFlags(sharing), nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    // Windows refuses to open a directory as a file with "access denied".
    if (error == ERROR_ACCESS_DENIED && isDirectory(*wide)) {
      return failedValue<FileHandle>(HostError::kIsADirectory);
    }
    return failedValue<FileHandle>(hostErrorFromWin32(error));
  }
  HostValue<FileHandle> result;
  result.value = add(OpenFile{handle, std::nullopt});
  return result;
}

HostValue<std::size_t> Win32FileSystem::read(FileHandle handle, char* buffer, std::size_t count) {
  OpenFile* file = find(handle);
  if (file == nullptr) {
    return failedValue<std::size_t>(HostError::kBadHandle);
  }
  DWORD got = 0;
  if (::ReadFile(file->handle, buffer, static_cast<DWORD>(std::min(count, kLargestTransfer)), &got,
                 nullptr) == 0) {
    DWORD error = ::GetLastError();
    if (error != ERROR_HANDLE_EOF && error != ERROR_BROKEN_PIPE) {
      return failedValue<std::size_t>(hostErrorFromWin32(error));
    }
  }
  HostValue<std::size_t> result;
  result.value = got;
  return result;
}

HostValue<std::size_t> Win32FileSystem::write(FileHandle handle, const char* data,
                                              std::size_t count) {
  OpenFile* file = find(handle);
  if (file == nullptr) {
    return failedValue<std::size_t>(HostError::kBadHandle);
  }
  DWORD put = 0;
  if (::WriteFile(file->handle, data, static_cast<DWORD>(std::min(count, kLargestTransfer)), &put,
                  nullptr) == 0) {
    return failedValue<std::size_t>(lastError());
  }
  HostValue<std::size_t> result;
  result.value = put;
  return result;
}

HostValue<std::int64_t> Win32FileSystem::size(FileHandle handle) {
  OpenFile* file = find(handle);
  if (file == nullptr) {
    return failedValue<std::int64_t>(HostError::kBadHandle);
  }
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(file->handle, &size) == 0) {
    return failedValue<std::int64_t>(lastError());
  }
  HostValue<std::int64_t> result;
  result.value = size.QuadPart;
  return result;
}

HostResult Win32FileSystem::seek(FileHandle handle, std::int64_t offset) {
  OpenFile* file = find(handle);
  if (file == nullptr) {
    return HostResult{HostError::kBadHandle};
  }
  LARGE_INTEGER position{};
  position.QuadPart = offset;
  if (::SetFilePointerEx(file->handle, position, nullptr, FILE_BEGIN) == 0) {
    return HostResult{lastError()};
  }
  return HostResult{};
}

HostResult Win32FileSystem::close(FileHandle handle) {
  OpenFile* file = find(handle);
  if (file == nullptr || file->replacement.has_value()) {
    return HostResult{HostError::kBadHandle};
  }
  HostResult result;
  if (::CloseHandle(file->handle) == 0) {
    result.error = lastError();
  }
  files_.erase(static_cast<int>(handle));
  return result;
}

HostResult Win32FileSystem::checkReplacement(const std::string& path) {
  std::optional<std::wstring> wide = nameToWide(path);
  if (!wide.has_value()) {
    return HostResult{HostError::kInvalidArgument};
  }
  DWORD attributes = ::GetFileAttributesW(wide->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      return HostResult{hostErrorFromWin32(error)};
    }
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return HostResult{HostError::kIsADirectory};
  } else if ((attributes & (FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY)) != 0) {
    return HostResult{HostError::kAccessDenied};
  }
  // The new file is made in the target's folder, which must be there.
  const std::size_t separator = wide->find_last_of(L"\\/");
  if (separator != std::wstring::npos && separator > 0) {
    const std::wstring folder = wide->substr(0, separator);
    DWORD folderAttributes = ::GetFileAttributesW(folder.c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES ||
        (folderAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return HostResult{HostError::kPathNotFound};
    }
  }
  return HostResult{};
}

HostValue<FileHandle> Win32FileSystem::beginReplacement(const std::string& path) {
  std::optional<std::wstring> wide = nameToWide(path);
  if (!wide.has_value()) {
    return failedValue<FileHandle>(HostError::kInvalidArgument);
  }
  DWORD attributes = ::GetFileAttributesW(wide->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      return failedValue<FileHandle>(hostErrorFromWin32(error));
    }
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return failedValue<FileHandle>(HostError::kIsADirectory);
  } else if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    return failedValue<FileHandle>(HostError::kAccessDenied);
  }
  std::wstring target = spelledAsOnDisk(*wide);
  PendingTemps& pending = pendingTemps();
  for (int attempt = 1; attempt <= kTempNames; ++attempt) {
    std::wstring temp = target + L".arealist-" + std::to_wstring(attempt);
    std::lock_guard<std::mutex> guard(pending.lock);
    if (pending.ending) {
      return failedValue<FileHandle>(HostError::kIoError);
    }
    // Delete sharing lets the control handler remove the new file while it is open.
    HANDLE handle = ::CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      pending.paths.push_back(temp);
      HostValue<FileHandle> result;
      result.value = add(OpenFile{handle, Replacement{target, temp}});
      return result;
    }
    DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      // The target's folder was there when the name was resolved: it has gone.
      return failedValue<FileHandle>(error == ERROR_FILE_NOT_FOUND ? HostError::kPathNotFound
                                                                   : hostErrorFromWin32(error));
    }
  }
  return failedValue<FileHandle>(hostErrorFromWin32(ERROR_FILE_EXISTS));
}

HostError Win32FileSystem::putInPlace(const Replacement& replacement) {
  PendingTemps& pending = pendingTemps();
  DWORD error = 0;
  for (int attempt = 1;; ++attempt) {
    {
      std::lock_guard<std::mutex> guard(pending.lock);
      if (pending.ending) {
        // The control handler has removed the new file: the process is ending.
        return HostError::kIoError;
      }
      error = tryPutInPlace(replacement.temp, replacement.target);
      if (error == 0) {
        pending.forget(replacement.temp);
        return HostError::kNone;
      }
    }
    if (!isHeldOpen(error) || attempt >= retry_.attempts) {
      break;
    }
    retry_.wait(attempt);
  }
  removeTemp(replacement.temp);
  return hostErrorFromWin32(error);
}

HostResult Win32FileSystem::finishReplacement(FileHandle handle) {
  OpenFile* file = find(handle);
  if (file == nullptr || !file->replacement.has_value()) {
    return HostResult{HostError::kBadHandle};
  }
  return HostResult{};
}

HostResult Win32FileSystem::commitReplacement(FileHandle handle) {
  OpenFile* file = find(handle);
  if (file == nullptr || !file->replacement.has_value()) {
    return HostResult{HostError::kBadHandle};
  }
  OpenFile committed = std::move(*file);
  files_.erase(static_cast<int>(handle));
  const Replacement& replacement = *committed.replacement;
  HostError error = HostError::kNone;
  if (::FlushFileBuffers(committed.handle) == 0) {
    error = lastError();
  }
  if (::CloseHandle(committed.handle) == 0 && error == HostError::kNone) {
    error = lastError();
  }
  if (error != HostError::kNone) {
    removeTemp(replacement.temp);
    return HostResult{error};
  }
  return HostResult{putInPlace(replacement)};
}

void Win32FileSystem::abandonReplacement(FileHandle handle) noexcept {
  OpenFile* file = find(handle);
  if (file == nullptr || !file->replacement.has_value()) {
    return;
  }
  ::CloseHandle(file->handle);
  removeTemp(file->replacement->temp);
  files_.erase(static_cast<int>(handle));
}

void removePendingTempFiles() noexcept {
  PendingTemps& pending = pendingTemps();
  std::lock_guard<std::mutex> guard(pending.lock);
  pending.ending = true;
  for (const std::wstring& path : pending.paths) {
    ::DeleteFileW(path.c_str());
  }
  pending.paths.clear();
}

}  // namespace arealist
