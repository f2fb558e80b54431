#include "fileio/file_services.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/failures.h"
#include "fileio/dos_names.h"
#include "host/file_system.h"
#include "host/host_errors.h"
#include "host/host_paths.h"

namespace arealist {
namespace {

// The result of a guarded operation that met a host error. No host has a critical-error
// handler to install: a drive that is not ready is just a host error, and nothing
// prompts.
std::int16_t guardedFailure(HostError error) {
  return static_cast<std::int16_t>(256 + dosErrorCode(error));
}

constexpr std::int16_t kNotFoundOnPath = 258;
constexpr std::int16_t kInvalidFunction = 257;
constexpr std::int16_t kInvalidHandle = 6;
constexpr std::int16_t kInvalidAccess = 12;
constexpr std::int16_t kTooManyOpenFiles = 4;
// DOS hands out handles from 5 on: 0 to 4 are the standard devices.
constexpr std::int16_t kFirstHandle = 5;
constexpr unsigned kAttributeDirectory = 0x10;

// The outcome of a directory search: the number of matching entries, and the error
// that kept the search from being made (kNone when it was): the directory's listing
// failed, or the directory itself could not be found for a reason other than its
// absence (a working directory that has gone).
struct MatchSearch {
  int matches = 0;
  HostError listingError = HostError::kNone;
  std::string directory;
  const char* note = "";
};

// The access part of the DOS open mode; nullopt for the values DOS refuses.
std::optional<FileAccess> accessOf(std::int16_t accessMode) {
  switch (static_cast<unsigned>(accessMode) & 0x07) {
    case 0:
      return FileAccess::kRead;
    case 1:
      return FileAccess::kWrite;
    case 2:
      return FileAccess::kReadWrite;
    default:
      return std::nullopt;
  }
}

// The sharing part of the DOS open mode (bits 4-6), passed to the host. Values that
// name no sharing mode open as compatibility mode.
FileSharing sharingOf(std::int16_t accessMode) {
  unsigned sharing = (static_cast<unsigned>(accessMode) >> 4) & 0x07;
  return sharing <= static_cast<unsigned>(FileSharing::kDenyNone)
             ? static_cast<FileSharing>(sharing)
             : FileSharing::kCompatibility;
}

}  // namespace

DosSearchList dosSearchList(HostFileSystem& host) {
  if (std::optional<std::string> own = host.environment("AREALIST_PATH")) {
    return {"AREALIST_PATH", std::move(*own), std::nullopt};
  }
  std::optional<std::string> path = host.environment("PATH");
  if (!path.has_value()) {
    return {};
  }
  if (host.paths().pathsAreDosNames() || path->find_first_of(";\\") != std::string::npos) {
    return {"PATH", std::move(*path), std::nullopt};
  }
  return {{}, {}, std::move(path)};
}

std::vector<std::string> searchedEntries(std::string_view list) {
  std::vector<std::string> entries;
  std::size_t begin = 0;
  while (begin < list.size()) {
    std::size_t end = std::min(list.find(';', begin), list.size());
    if (end == begin) {
      break;
    }
    entries.emplace_back(list.substr(begin, end - begin));
    begin = end + 1;
  }
  return entries;
}

struct FileServices::Impl {
  explicit Impl(HostFileSystem& host) : host(host), names(host) {}

  // The entries that a DOS pattern matches; directories only when asked. A search
  // that cannot be made (a name that does not resolve) matches nothing; a directory
  // that cannot be listed gives the listing's error.
  MatchSearch countMatches(std::string_view pattern, bool directoriesToo) {
    MatchSearch search;
    ResolvedParent parent = names.resolveParent(pattern);
    if (parent.error != HostError::kNone && !isAbsence(parent.error) &&
        parent.error != HostError::kInvalidArgument) {
      // Where the name starts is unknown, so whether it matches anything is too.
      search.listingError = parent.error;
      return search;
    }
    if (parent.error != HostError::kNone || parent.lastComponent.empty()) {
      return search;
    }
    HostValue<std::vector<std::string>> listed = host.listDirectory(parent.directory);
    if (!listed.ok()) {
      search.listingError = listed.error;
      search.directory = parent.directory;
      search.note = "its folder cannot be listed";
      return search;
    }
    for (const std::string& name : listed.value) {
      if (!matchesDosPattern(parent.lastComponent, name)) {
        continue;
      }
      if (!directoriesToo) {
        HostValue<EntryInfo> info = host.lookUp(host.paths().entryPath(parent.directory, name));
        if (!info.ok() || info.value.kind == EntryKind::kDirectory) {
          continue;
        }
      }
      ++search.matches;
    }
    return search;
  }

  // DOS find first: whether anything matches, with the search attribute. A directory
  // that cannot be listed is passed over like one that is not there, so the PATH walk
  // goes on past a PATH directory it may not read.
  bool findFirst(std::string_view pattern, std::int16_t attribute) {
    bool directoriesToo = (static_cast<unsigned>(attribute) & kAttributeDirectory) != 0;
    return countMatches(pattern, directoriesToo).matches > 0;
  }

  std::optional<FileHandle> hostHandle(std::int16_t handle) const {
    auto it = handles.find(handle);
    if (it == handles.end()) {
      return std::nullopt;
    }
    return it->second;
  }

  // Notes what failed, for lastFailure, and gives the guarded ECode of `error`. The
  // note on the access asked for matters only when access was refused.
  std::int16_t failed(HostError error, FileFailure file) {
    file.reason = reasonOf(error);
    if (error != HostError::kAccessDenied) {
      file.note.clear();
    }
    lastFailure = std::move(file);
    return guardedFailure(error);
  }
  // The same for an operation on an open handle, named by the file it was opened by.
  std::int16_t failedOn(std::int16_t handle, HostError error, const char* operation) {
    FileFailure file = openedAs[handle];
    file.operation = operation;
    return failed(error, std::move(file));
  }

  HostFileSystem& host;
  DosNames names;
  std::map<std::int16_t, FileHandle> handles;
  // The DOS name and host path each handle was opened by.
  std::map<std::int16_t, FileFailure> openedAs;
  std::optional<FileFailure> lastFailure;
};

FileServices::FileServices(HostFileSystem& host) : impl_(std::make_unique<Impl>(host)) {}
FileServices::~FileServices() {
  closeAll();
}

void FileServices::dosVersion(std::int16_t& version) {
  version = 500;
}

void FileServices::fileMatchCount(const std::string& pattern, std::int16_t& count) {
  MatchSearch search = impl_->countMatches(withoutNul(pattern), true);
  if (search.listingError != HostError::kNone && !isAbsence(search.listingError)) {
    // No file handle left, an I/O error, a directory that may be entered but not read
    // or a working directory that has gone: whether the file exists is unknown, and taking it as
    // absent would write a display file without its header (or look for an input file elsewhere).
    throw UnexpectedFailure(
        errorNumberOf(search.listingError),
        FileFailure{"look for", std::string(withoutNul(pattern)), search.directory,
                    reasonOf(search.listingError), search.note});
  }
  count = search.matches > std::numeric_limits<std::int16_t>::max()
              ? std::numeric_limits<std::int16_t>::max()
              : static_cast<std::int16_t>(search.matches);
}

void FileServices::directoryService(std::int16_t function, std::int16_t& drive, std::string& path,
                                    std::int16_t& eCode) {
  eCode = 0;
  // Only the low 8 bits of the drive variable are read and written.
  auto lowByte = static_cast<std::int16_t>(static_cast<std::uint16_t>(drive) & 0xFF);
  auto setDrive = [this, &drive] {
    drive = static_cast<std::int16_t>((static_cast<std::uint16_t>(drive) & 0xFF00) |
                                      static_cast<std::uint16_t>(impl_->names.currentDrive()));
  };
  if (function != 1) {
    eCode = kInvalidFunction;
    setDrive();
    return;
  }
  if (!path.empty()) {
    std::int16_t asked = lowByte == 0 ? impl_->names.currentDrive() : lowByte;
    ResolvedName current = impl_->names.currentDirectory(asked);
    if (current.error != HostError::kNone) {
      eCode = guardedFailure(current.error);
    } else if (current.path.size() + 1 > path.size()) {
      // A directory that does not fit the caller's field is not written at all.
      eCode = guardedFailure(HostError::kNameTooLong);
    } else {
      path.replace(0, current.path.size(), current.path);
      path[current.path.size()] = '\0';
    }
  }
  setDrive();
}

void FileServices::pathSearch(const std::string& name, std::int16_t attribute, std::string& result,
                              std::int16_t& eCode) {
  if (name.empty()) {
    eCode = kNotFoundOnPath;
    return;
  }
  std::string_view bare = withoutNul(name);
  if (impl_->findFirst(bare, attribute)) {
    if (!result.empty()) {
      result[0] = '\0';
    }
    eCode = 0;
    return;
  }
  const DosSearchList list = dosSearchList(impl_->host);
  for (const std::string& entry : searchedEntries(list.entries)) {
    std::string composed(entry);
    if (composed.back() != '\\') {
      composed += '\\';
    }
    composed += bare;
    // An entry that would not fit the caller's field is passed over, so nothing is
    // ever written past it.
    if (entry.size() + 1 <= result.size() && impl_->findFirst(composed, attribute)) {
      result.replace(0, entry.size(), entry);
      result[entry.size()] = '\0';
      eCode = 0;
      return;
    }
  }
  eCode = kNotFoundOnPath;
}

void FileServices::fileOpen(std::int16_t function, const std::string& name, std::int16_t accessMode,
                            std::int16_t, std::int16_t& handle, std::int16_t& eCode) {
  impl_->lastFailure.reset();
  if (name.empty()) {
    std::optional<FileHandle> host = impl_->hostHandle(handle);
    if (!host.has_value()) {
      eCode = static_cast<std::int16_t>(256 + kInvalidHandle);
      return;
    }
    HostResult closed = impl_->host.close(*host);
    eCode = closed.ok() ? 0 : impl_->failedOn(handle, closed.error, "close");
    impl_->handles.erase(handle);
    impl_->openedAs.erase(handle);
    return;
  }
  if (function != kOpenExisting) {
    eCode = kInvalidFunction;
    return;
  }
  std::optional<FileAccess> access = accessOf(accessMode);
  if (!access.has_value()) {
    eCode = static_cast<std::int16_t>(256 + kInvalidAccess);
    return;
  }
  ResolvedName resolved = impl_->names.resolve(withoutNul(name));
  FileFailure file{"open", std::string(withoutNul(name)), resolved.path, {}, {}};
  if (*access == FileAccess::kReadWrite) {
    file.note = "it is opened for reading and writing";
  }
  if (resolved.error != HostError::kNone) {
    eCode = impl_->failed(resolved.error, std::move(file));
    return;
  }
  HostValue<FileHandle> opened = impl_->host.open(resolved.path, *access, sharingOf(accessMode));
  if (!opened.ok()) {
    eCode = impl_->failed(opened.error, std::move(file));
    return;
  }
  std::int16_t dosHandle = kFirstHandle;
  while (impl_->handles.count(dosHandle) != 0) {
    if (dosHandle == std::numeric_limits<std::int16_t>::max()) {
      impl_->host.close(opened.value);
      eCode = static_cast<std::int16_t>(256 + kTooManyOpenFiles);
      return;
    }
    ++dosHandle;
  }
  impl_->handles[dosHandle] = opened.value;
  file.note.clear();
  impl_->openedAs[dosHandle] = std::move(file);
  handle = dosHandle;
  eCode = 0;
}

void FileServices::fileSizeRewind(std::int16_t handle, std::int32_t& size, std::int16_t& eCode) {
  impl_->lastFailure.reset();
  std::optional<FileHandle> host = impl_->hostHandle(handle);
  if (!host.has_value()) {
    eCode = static_cast<std::int16_t>(256 + kInvalidHandle);
    return;
  }
  HostValue<std::int64_t> length = impl_->host.size(*host);
  if (!length.ok()) {
    eCode = impl_->failedOn(handle, length.error, "read");
    return;
  }
  if (length.value > std::numeric_limits<std::int32_t>::max()) {
    // A DOS file size is a signed 32-bit number; a larger host file cannot be sized.
    eCode = impl_->failedOn(handle, HostError::kBeyondDosSize, "read");
    return;
  }
  size = static_cast<std::int32_t>(length.value);
  HostResult rewound = impl_->host.seek(*host, 0);
  eCode = rewound.ok() ? 0 : impl_->failedOn(handle, rewound.error, "read");
}

void FileServices::fileReadWrite(std::int16_t handle, std::int16_t function, std::int32_t offset,
                                 std::string& buffer, std::int16_t& count, std::int16_t& eCode) {
  if (count < 0 || static_cast<std::size_t>(count) > buffer.size()) {
    throw UnexpectedFailure(kErrorMisuse, "transfer longer than its buffer");
  }
  impl_->lastFailure.reset();
  std::optional<FileHandle> host = impl_->hostHandle(handle);
  if (!host.has_value()) {
    eCode = static_cast<std::int16_t>(256 + kInvalidHandle);
    return;
  }
  if (function != kReadFunction) {
    eCode = kInvalidFunction;
    return;
  }
  if (offset != 0) {
    HostResult moved = impl_->host.seek(*host, offset);
    if (!moved.ok()) {
      eCode = impl_->failedOn(handle, moved.error, "read");
      return;
    }
  }
  auto wanted = static_cast<std::size_t>(count);
  std::size_t done = 0;
  while (done < wanted) {
    HostValue<std::size_t> moved = impl_->host.read(*host, buffer.data() + done, wanted - done);
    if (!moved.ok()) {
      eCode = impl_->failedOn(handle, moved.error, "read");
      return;
    }
    if (moved.value == 0) {
      break;
    }
    done += moved.value;
  }
  count = static_cast<std::int16_t>(done);
  eCode = 0;
}

void FileServices::fileClose(std::int16_t handle, std::int16_t& eCode) {
  impl_->lastFailure.reset();
  std::optional<FileHandle> host = impl_->hostHandle(handle);
  if (!host.has_value()) {
    eCode = kInvalidHandle;
    return;
  }
  HostResult closed = impl_->host.close(*host);
  eCode = dosErrorCode(closed.error);
  if (!closed.ok()) {
    impl_->failedOn(handle, closed.error, "close");
  }
  impl_->handles.erase(handle);
  impl_->openedAs.erase(handle);
}

void FileServices::closeAll() {
  for (const auto& [dosHandle, host] : impl_->handles) {
    impl_->host.close(host);
  }
  impl_->handles.clear();
  impl_->openedAs.clear();
}

const std::optional<FileFailure>& FileServices::lastFailure() const {
  return impl_->lastFailure;
}

}  // namespace arealist
