#include "host/win32/host_files_win32.h"

#include <aclapi.h>
#include <bcrypt.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

#include "host/new_file_names.h"
#include "host/win32/long_paths_win32.h"
#include "host/win32/text_win32.h"
#include "host/win32/win32_errors.h"

namespace arealist {
namespace {

// New-file names tried beside a replacement's target before giving up: a random name
// that is taken was made so on purpose.
constexpr int kTempNames = 8;
// The most one ReadFile or WriteFile call is given.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

// A new file being written: its path and the handle that holds it.
struct PendingTemp {
  std::wstring path;
  HANDLE handle = INVALID_HANDLE_VALUE;
};

// The new files being written, for the control handler, which runs on a thread of its
// own. A new file is made and listed under the lock, and taken off the list under it
// in the same step that puts it in place or removes it, so the handler never misses
// one and never removes a file that has become a display file. Once the handler has
// run (`ending`), no new file is made. Never destroyed: the handler may run while the
// process exits.
struct PendingTemps {
  std::mutex lock;
  std::vector<PendingTemp> files;
  bool ending = false;

  void forget(HANDLE handle) {
    std::erase_if(files, [handle](const PendingTemp& file) { return file.handle == handle; });
  }
};

PendingTemps& pendingTemps() {
  static auto* temps = new PendingTemps;
  return *temps;
}

// Marks the file open as `handle` for deletion: it goes when its last handle closes.
bool markForDeletion(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// Removes a new file that will not be put in place, closes it and takes it off the
// list.
void removeTemp(HANDLE handle) {
  PendingTemps& pending = pendingTemps();
  std::lock_guard<std::mutex> guard(pending.lock);
  markForDeletion(handle);
  ::CloseHandle(handle);
  pending.forget(handle);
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
         error == ERROR_USER_MAPPED_FILE;
}

// Opens the existing entry at `path` for `access` alone, letting every other open go
// on beside it.
HANDLE openBeside(const std::wstring& path, DWORD access, DWORD flags) {
  return ::CreateFileW(systemPath(path).c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

// True when another program holds `path` open without delete sharing, so that it can
// be neither replaced nor renamed over.
bool heldWithoutDeleteSharing(const std::wstring& path) {
  HANDLE probe = openBeside(path, DELETE, FILE_FLAG_BACKUP_SEMANTICS);
  if (probe == INVALID_HANDLE_VALUE) {
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
  }
  ::CloseHandle(probe);
  return false;
}

// Where the last name of `path` begins.
std::size_t lastNameStart(const std::wstring& path) {
  std::size_t start = path.size();
  while (start > 0 && !isSeparator(path[start - 1]) && path[start - 1] != L':') {
    --start;
  }
  return start;
}

// The folder of `path`'s last name, as the path gives it ("." for a bare name).
std::wstring folderOf(const std::wstring& path) {
  std::size_t start = lastNameStart(path);
  if (start == 0) {
    return L".";
  }
  std::wstring folder = path.substr(0, start);
  // A drive's root keeps its separator; any other folder is named without one.
  if (folder.size() > 1 && isSeparator(folder.back()) && folder[folder.size() - 2] != L':') {
    folder.pop_back();
  }
  return folder;
}

// The entry `name` of `folder` (a drive's root ends in its separator already).
std::wstring entryOf(const std::wstring& folder, std::wstring_view name) {
  std::wstring entry = folder;
  if (entry.empty() || !isSeparator(entry.back())) {
    entry += L'\\';
  }
  entry += name;
  return entry;
}

// The target as the disk spells it: an existing file's last name in the case it has
// on the disk, so that replacing it keeps its name.
std::wstring spelledAsOnDisk(const std::wstring& target) {
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(systemPath(target).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return target;
  }
  ::FindClose(search);
  std::size_t nameStart = lastNameStart(target);
  std::wstring_view asked = std::wstring_view(target).substr(nameStart);
  std::wstring_view onDisk = found.cFileName;
  bool sameName =
      asked.size() == onDisk.size() &&
      ::CompareStringOrdinal(asked.data(), static_cast<int>(asked.size()), onDisk.data(),
                             static_cast<int>(onDisk.size()), TRUE) == CSTR_EQUAL;
  return sameName ? target.substr(0, nameStart) + found.cFileName : target;
}

// A new file's name from the system's random source, or where it gives nothing, from
// the clock, the process and a counter.
std::wstring randomTempName() {
  NewFileRandom random{};
  if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, random.data(), static_cast<ULONG>(random.size()),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    static std::uint64_t counter = 0;
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    random = stirredRandom(static_cast<std::uint64_t>(now.QuadPart) ^ (++counter << 52) ^
                           (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32));
  }
  return utf8ToWide(newFileName(random));
}

// Removes the new file of a killed run at `path`: an entry that is a plain file and
// can be opened for deletion, which no live run's new file can, since its run holds it
// open without delete sharing.
void removeIfLeftOver(const std::wstring& path) {
  HANDLE file = openBeside(path, DELETE | FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT);
  if (file == INVALID_HANDLE_VALUE) {
    return;
  }
  FILE_BASIC_INFO basic{};
  constexpr DWORD kNoPlainFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                 FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY;
  if (::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) != 0 &&
      (basic.FileAttributes & kNoPlainFile) == 0) {
    markForDeletion(file);
  }
  ::CloseHandle(file);
}

// The attributes a display file keeps across a replacement; the new file's content
// has changed, so it is always marked for archiving.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The access rules of an open file: its DACL, and whether that is protected from the
// folder's. Empty when the system gives none.
class AccessRules {
 public:
  explicit AccessRules(HANDLE file) {
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl_,
                          nullptr, &descriptor_) != ERROR_SUCCESS) {
      descriptor_ = nullptr;
      dacl_ = nullptr;
      return;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    protected_ = ::GetSecurityDescriptorControl(descriptor_, &control, &revision) != 0 &&
                 (control & SE_DACL_PROTECTED) != 0;
  }
  ~AccessRules() { ::LocalFree(descriptor_); }
  AccessRules(const AccessRules&) = delete;
  AccessRules& operator=(const AccessRules&) = delete;

  bool known() const { return descriptor_ != nullptr; }
  bool sameAs(const AccessRules& other) const {
    return protected_ == other.protected_ && entries() == other.entries();
  }
  // Gives `file` these rules.
  void giveTo(HANDLE file) const {
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        (protected_ ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    ::SetSecurityInfo(file, SE_FILE_OBJECT, what, nullptr, nullptr, dacl_, nullptr);
  }

 private:
  // The DACL's entries, byte for byte.
  std::vector<std::string> entries() const {
    std::vector<std::string> entries;
    ACL_SIZE_INFORMATION size{};
    if (dacl_ == nullptr ||
        ::GetAclInformation(dacl_, &size, sizeof size, AclSizeInformation) == 0) {
      return entries;
    }
    for (DWORD index = 0; index < size.AceCount; ++index) {
      void* entry = nullptr;
      if (::GetAce(dacl_, index, &entry) != 0) {
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        entries.emplace_back(static_cast<const char*>(entry), header->AceSize);
      }
    }
    return entries;
  }

  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  PACL dacl_ = nullptr;
  bool protected_ = false;
};

// Gives the new file (open as `newFile`) what it keeps of the old file at `target`:
// its attributes, and its access rules where they differ from those the new file has
// from its folder (rules given to the old file itself). As far as the system lets: a
// rule that cannot be read or given leaves the new file with its folder's.
void keepOldFile(const std::wstring& target, HANDLE newFile) {
  HANDLE old = openBeside(target, READ_CONTROL | FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS);
  if (old == INVALID_HANDLE_VALUE) {
    return;
  }
  FILE_BASIC_INFO basic{};
  if (::GetFileInformationByHandleEx(old, FileBasicInfo, &basic, sizeof basic) != 0) {
    FILE_BASIC_INFO kept{};
    kept.FileAttributes = (basic.FileAttributes & kKeptAttributes) | FILE_ATTRIBUTE_ARCHIVE;
    ::SetFileInformationByHandle(newFile, FileBasicInfo, &kept, sizeof kept);
  }
  AccessRules oldRules(old);
  AccessRules newRules(newFile);
  if (oldRules.known() && newRules.known() && !oldRules.sameAs(newRules)) {
    oldRules.giveTo(newFile);
  }
  ::CloseHandle(old);
}

// Renames the file open as `handle` to `target`, over a file of that name when
// `replacing`.
DWORD renameTo(HANDLE handle, const std::wstring& target, bool replacing) {
  const std::wstring name = nativeName(target);
  const std::size_t nameBytes = name.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = replacing ? TRUE : FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(rename->FileName, name.data(), nameBytes);
  return ::SetFileInformationByHandle(handle, FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size())) != 0
             ? 0
             : ::GetLastError();
}

// Puts the new file (open as `handle`) in place of the old file `target`, which
// another program holds open with delete sharing, so that nothing can be renamed over
// it: the old file is renamed aside under a new file's name (which a sweep removes,
// should the run be killed now), the new file takes its name, and the old one is
// removed as soon as its last reader lets it go. Should the new file not take the
// name, the old file gets it back.
DWORD putInPlaceOfOpenFile(HANDLE handle, const std::wstring& target) {
  HANDLE old = openBeside(target, DELETE, 0);
  if (old == INVALID_HANDLE_VALUE) {
    return ::GetLastError();
  }
  const std::wstring aside = entryOf(folderOf(target), randomTempName());
  DWORD error = renameTo(old, aside, false);
  if (error == 0) {
    error = renameTo(handle, target, false);
    if (error == 0) {
      markForDeletion(old);
    } else {
      renameTo(old, target, false);
    }
  }
  ::CloseHandle(old);
  return error;
}

// One try to put the new file, open as `handle`, in place of `target`; the Win32
// error, 0 on success.
DWORD tryPutInPlace(HANDLE handle, const std::wstring& target) {
  const DWORD attributes = ::GetFileAttributesW(systemPath(target).c_str());
  const bool oldFileThere = attributes != INVALID_FILE_ATTRIBUTES;
  if (oldFileThere && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    // A read-only file is kept from every change, its replacement included.
    return ERROR_ACCESS_DENIED;
  }
  if (oldFileThere && heldWithoutDeleteSharing(target)) {
    return ERROR_SHARING_VIOLATION;
  }
  DWORD error = renameTo(handle, target, true);
  // A file open, even with delete sharing, cannot be renamed over.
  return error == ERROR_ACCESS_DENIED && oldFileThere ? putInPlaceOfOpenFile(handle, target)
                                                      : error;
}

// The path of the file that `path` leads to, every link followed by the system; the
// path as it stands when it leads nowhere.
std::wstring finalPathOf(const std::wstring& path) {
  HANDLE file = openBeside(path, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS);
  if (file == INVALID_HANDLE_VALUE) {
    return path;
  }
  std::wstring final(MAX_PATH, L'\0');
  DWORD length = 0;
  while ((length = ::GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()),
                                               VOLUME_NAME_DOS)) >= final.size()) {
    final.resize(length);
  }
  ::CloseHandle(file);
  if (length == 0) {
    return path;
  }
  final.resize(length);
  // The system names it with the \\?\ prefix: a drive's path is given without.
  if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    return L"\\\\" + final.substr(8);
  }
  if (final.rfind(L"\\\\?\\", 0) == 0 && final.size() >= 6 && final[5] == L':') {
    return final.substr(4);
  }
  return final;
}

// The account running the program.
const std::vector<unsigned char>& runningAccount() {
  static const std::vector<unsigned char> account = [] {
    std::vector<unsigned char> user;
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) == 0) {
      return user;
    }
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> information(size);
    if (size != 0 &&
        ::GetTokenInformation(token, TokenUser, information.data(), size, &size) != 0) {
      PSID sid = reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid;
      const auto* bytes = static_cast<const unsigned char*>(sid);
      user.assign(bytes, bytes + ::GetLengthSid(sid));
    }
    ::CloseHandle(token);
    return user;
  }();
  return account;
}

// Whose the entry open as `entry` is.
LinkOwner ownerOf(HANDLE entry) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(entry, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS) {
    return LinkOwner::kOther;
  }
  LinkOwner kind = LinkOwner::kOther;
  std::vector<unsigned char> user = runningAccount();
  if (owner != nullptr && !user.empty() && ::EqualSid(owner, user.data()) != 0) {
    kind = LinkOwner::kRunningAccount;
  } else if (owner != nullptr && (::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) != 0 ||
                                  ::IsWellKnownSid(owner, WinLocalSystemSid) != 0)) {
    kind = LinkOwner::kAdministrator;
  }
  ::LocalFree(descriptor);
  return kind;
}

// The reparse data of a symbolic link or a junction, as the system lays it out.
struct ReparseHeader {
  ULONG tag;
  USHORT dataLength;
  USHORT reserved;
  USHORT substituteOffset;
  USHORT substituteLength;
  USHORT printOffset;
  USHORT printLength;
};

// Where the link open as `entry` leads, as its reparse data says; nullopt when the
// system does not tell, or the link is of another kind.
std::optional<std::wstring> targetOf(HANDLE entry) {
  std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (::DeviceIoControl(entry, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                        static_cast<DWORD>(data.size()), &got, nullptr) == 0 ||
      got < sizeof(ReparseHeader)) {
    return std::nullopt;
  }
  ReparseHeader header{};
  std::memcpy(&header, data.data(), sizeof header);
  // A symbolic link's names follow its flags; a relative one's target is no absolute
  // path, and is taken from the link's folder.
  std::size_t names = sizeof header;
  if (header.tag == IO_REPARSE_TAG_SYMLINK) {
    names += sizeof(ULONG);
  } else if (header.tag != IO_REPARSE_TAG_MOUNT_POINT) {
    return std::nullopt;
  }
  const std::size_t start = names + header.substituteOffset;
  if (start + header.substituteLength > got) {
    return std::nullopt;
  }
  std::wstring target(header.substituteLength / sizeof(wchar_t), L'\0');
  std::memcpy(target.data(), data.data() + start, target.size() * sizeof(wchar_t));
  return target;
}

}  // namespace

// Every file still open is closed and every replacement given up, as close and
// abandonReplacement would, without calling either: no virtual function from here.
Win32FileSystem::~Win32FileSystem() {
  for (auto& entry : files_) {
    const OpenFile& file = entry.second;
    if (file.replacement.has_value()) {
      removeTemp(file.handle);
    } else {
      ::CloseHandle(file.handle);
    }
  }
}

EntryAnswer SystemPathAnswers::entryAt(const std::wstring& path) {
  EntryAnswer answer;
  const DWORD attributes = ::GetFileAttributesW(systemPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return answer;
  }
  HANDLE entry = openBeside(path, READ_CONTROL | FILE_READ_ATTRIBUTES,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
  if (entry == INVALID_HANDLE_VALUE) {
    // A link that cannot be looked at cannot be trusted.
    answer.link = true;
    return answer;
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (::GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof tag) != 0 &&
      tag.ReparseTag != 0 && !IsReparseTagNameSurrogate(tag.ReparseTag)) {
    // A reparse point that stands for no other name (a file kept in the cloud, one
    // deduplicated): a file like any other.
    ::CloseHandle(entry);
    return answer;
  }
  answer.link = true;
  answer.owner = ownerOf(entry);
  answer.target = targetOf(entry);
  ::CloseHandle(entry);
  return answer;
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
  HostValue<std::wstring> directory = followedPath(path, LinkAtEnd::kAsItStands);
  if (!directory.ok()) {
    return failedValue<Listing>(directory.error);
  }
  std::wstring pattern = directory.value;
  if (pattern.empty() || !isSeparator(pattern.back())) {
    pattern += L'\\';
  }
  pattern += L'*';
  HostValue<Listing> result;
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileExW(systemPath(pattern).c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) {
      // A directory without a single entry (a drive's empty root).
      return result;
    }
    DWORD attributes = ::GetFileAttributesW(systemPath(directory.value).c_str());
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
  HANDLE handle = openBeside(path, 0, FILE_FLAG_BACKUP_SEMANTICS);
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
  std::optional<std::wstring> asked = nameToWide(path);
  if (!asked.has_value()) {
    return failedValue<EntryInfo>(HostError::kInvalidArgument);
  }
  PathJudgement judgement = judged(*asked);
  if (judgement.error != HostError::kNone) {
    return failedValue<EntryInfo>(judgement.error);
  }
  if (judgement.untrustedEnd) {
    // A link that may have been planted: something, but no file.
    HostValue<EntryInfo> planted;
    planted.value.kind = EntryKind::kOther;
    return planted;
  }
  const std::optional<std::wstring> wide = systemPath(judgement.path);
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
  HostValue<std::wstring> followed = followedPath(path, LinkAtEnd::kAsItStands);
  if (!followed.ok()) {
    return failedValue<FileHandle>(followed.error);
  }
  const std::optional<std::wstring> wide = systemPath(followed.value);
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
  result.value = add(OpenFile{handle, std::nullopt, access});
  return result;
}

HostValue<std::size_t> Win32FileSystem::read(FileHandle handle, char* buffer, std::size_t count) {
  OpenFile* file = find(handle);
  // A handle not open for reading is refused as a bad one, as on every host, not with
  // the system's "access denied".
  if (file == nullptr || file->access == FileAccess::kWrite) {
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
  if (file == nullptr || file->access == FileAccess::kRead) {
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
  HostValue<std::wstring> replaced = followedPath(path, LinkAtEnd::kToItsFile);
  if (!replaced.ok()) {
    return HostResult{replaced.error};
  }
  const std::optional<std::wstring> wide = systemPath(replaced.value);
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

PathJudgement Win32FileSystem::judged(const std::wstring& path) {
  return judgePath(absolutePath(path), *answers_);
}

HostValue<std::wstring> Win32FileSystem::followedPath(const std::string& path, LinkAtEnd end) {
  std::optional<std::wstring> asked = nameToWide(path);
  if (!asked.has_value()) {
    return failedValue<std::wstring>(HostError::kInvalidArgument);
  }
  PathJudgement judgement = judged(*asked);
  if (judgement.error != HostError::kNone || judgement.untrustedEnd) {
    // A link that may have been planted, to make the run read or write wherever its
    // maker chose.
    return failedValue<std::wstring>(judgement.untrustedEnd ? HostError::kAccessDenied
                                                            : judgement.error);
  }
  HostValue<std::wstring> followed;
  followed.value = end == LinkAtEnd::kToItsFile && judgement.endsInUntoldLink
                       ? finalPathOf(judgement.path)
                       : std::move(judgement.path);
  return followed;
}

void Win32FileSystem::sweepOnce(const std::wstring& folder) {
  FileIdentity identity = identityOf(folder);
  std::wstring key = identity.known()
                         ? std::to_wstring(identity.volume) + L":" + std::to_wstring(identity.file)
                         : folder;
  if (!swept_.insert(key).second) {
    return;
  }
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileExW(systemPath(entryOf(folder, L".arealist-*")).c_str(),
                                     FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  // A folder that cannot be listed is not swept: the replacement needs no listing.
  if (search == INVALID_HANDLE_VALUE) {
    return;
  }
  do {
    if (isNewFileName(wideToUtf8(found.cFileName))) {
      removeIfLeftOver(entryOf(folder, found.cFileName));
    }
  } while (::FindNextFileW(search, &found) != 0);
  ::FindClose(search);
}

HostValue<FileHandle> Win32FileSystem::beginReplacement(const std::string& path) {
  HostValue<std::wstring> replaced = followedPath(path, LinkAtEnd::kToItsFile);
  if (!replaced.ok()) {
    return failedValue<FileHandle>(replaced.error);
  }
  const std::optional<std::wstring> wide = replaced.value;
  DWORD attributes = ::GetFileAttributesW(systemPath(*wide).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      return failedValue<FileHandle>(hostErrorFromWin32(error));
    }
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return failedValue<FileHandle>(HostError::kIsADirectory);
  } else if ((attributes & (FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY)) != 0) {
    // A read-only file is refused before anything is written, as its check refuses it;
    // the commit refuses it too, should it have become read-only meanwhile.
    return failedValue<FileHandle>(HostError::kAccessDenied);
  }
  std::wstring target = spelledAsOnDisk(*wide);
  const std::wstring folder = folderOf(target);
  sweepOnce(folder);
  PendingTemps& pending = pendingTemps();
  for (int attempt = 1; attempt <= kTempNames; ++attempt) {
    std::wstring temp = entryOf(folder, randomTempName());
    std::lock_guard<std::mutex> guard(pending.lock);
    if (pending.ending) {
      return failedValue<FileHandle>(HostError::kIoError);
    }
    // Shared with nobody: no other open, rename or removal while it is written. DELETE
    // lets this handle rename it into place or remove it.
    HANDLE handle = ::CreateFileW(
        systemPath(temp).c_str(), GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC, 0, nullptr,
        CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      pending.files.push_back(PendingTemp{temp, handle});
      HostValue<FileHandle> result;
      result.value = add(OpenFile{handle, Replacement{target, temp}, FileAccess::kWrite});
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

HostError Win32FileSystem::putInPlace(HANDLE handle, const Replacement& replacement) {
  PendingTemps& pending = pendingTemps();
  DWORD error = 0;
  for (int attempt = 1;; ++attempt) {
    {
      std::lock_guard<std::mutex> guard(pending.lock);
      if (pending.ending) {
        // The control handler has marked the new file for deletion: the process is
        // ending.
        return HostError::kIoError;
      }
      error = tryPutInPlace(handle, replacement.target);
      if (error == 0) {
        pending.forget(handle);
        return HostError::kNone;
      }
    }
    if (!isHeldOpen(error) || attempt >= retry_.attempts) {
      return hostErrorFromWin32(error);
    }
    retry_.wait(attempt);
  }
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
  if (error == HostError::kNone) {
    keepOldFile(replacement.target, committed.handle);
    error = putInPlace(committed.handle, replacement);
  }
  if (error != HostError::kNone) {
    removeTemp(committed.handle);
    return HostResult{error};
  }
  // In place, on the disk, and off the list: closing it now changes nothing.
  ::CloseHandle(committed.handle);
  return HostResult{};
}

void Win32FileSystem::abandonReplacement(FileHandle handle) noexcept {
  OpenFile* file = find(handle);
  if (file == nullptr || !file->replacement.has_value()) {
    return;
  }
  removeTemp(file->handle);
  files_.erase(static_cast<int>(handle));
}

void removePendingTempFiles() noexcept {
  PendingTemps& pending = pendingTemps();
  std::lock_guard<std::mutex> guard(pending.lock);
  pending.ending = true;
  // The handles stay open: the thread writing a file may still be using its handle,
  // and the process closes them all as it ends.
  for (const PendingTemp& file : pending.files) {
    markForDeletion(file.handle);
  }
  pending.files.clear();
}

}  // namespace arealist
