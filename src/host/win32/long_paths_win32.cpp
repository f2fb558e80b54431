/*
 * Turns paths into the forms that Win32 file calls and the native rename take. systemPath lets a
 * short or already prefixed path through untouched and sends a longer one through absolutePath and
 * then extendedForm. That order matters: behind the prefix, "..", "." and '/' are no longer
 * resolved.
 */
#include "host/win32/long_paths_win32.h"

#include <windows.h>

#include "host/win32/text_win32.h"

namespace arealist {
namespace {

// The longest path, in characters, handed to a call without the prefix: a folder's
// limit, which a file's is not below.
constexpr std::size_t kLongestPlainPath = MAX_PATH - 12 - 1;

constexpr std::wstring_view kExtendedPrefix = L"\\\\?\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
constexpr std::wstring_view kExtendedShare = L"\\\\?\\UNC\\";

bool startsWith(std::wstring_view text, std::wstring_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::wstring absolutePath(const std::wstring& path) {
  std::wstring full(path.size() + MAX_PATH, L'\0');
  for (;;) {
    DWORD length =
        ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) {
      return path;
    }
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    // When the buffer is too small, the call returns the size needed, terminator included, so the
    // next round has room.
    full.resize(length);
  }
}

std::wstring extendedForm(const std::wstring& fullPath) {
  if (startsWith(fullPath, kExtendedPrefix) || startsWith(fullPath, kDevicePrefix)) {
    return fullPath;
  }
  if (startsWith(fullPath, L"\\\\")) {
    // The share's two leading backslashes give way to the prefix: \\server\share becomes
    // \\?\UNC\server\share.
    return std::wstring(kExtendedShare) + fullPath.substr(2);
  }
  return std::wstring(kExtendedPrefix) + fullPath;
}

std::wstring systemPath(const std::wstring& path) {
  if (path.size() <= kLongestPlainPath || startsWith(path, kExtendedPrefix) ||
      startsWith(path, kDevicePrefix)) {
    return path;
  }
  return extendedForm(absolutePath(path));
}

std::optional<std::wstring> systemPathOf(std::string_view utf8) {
  std::optional<std::wstring> wide = nameToWide(utf8);
  if (!wide.has_value()) {
    return std::nullopt;
  }
  return systemPath(*wide);
}

std::wstring nativeName(const std::wstring& path) {
  // A path with the prefix is taken as it stands, neither made absolute nor cleaned.
  std::wstring extended =
      extendedForm(startsWith(path, kExtendedPrefix) ? path : absolutePath(path));
  return L"\\??\\" + extended.substr(kExtendedPrefix.size());
}

}  // namespace arealist
