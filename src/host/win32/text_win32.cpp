#include "host/win32/text_win32.h"

#include <algorithm>
#include <limits>

#include "base/cp437.h"

namespace arealist {
namespace {

// The most a single write call is given, well inside a DWORD and the console's limits.
constexpr std::size_t kLargestWrite = 1 << 15;

// Hands all of `text` to `write` (data, count, written) piece by piece, as much as it
// takes each time; false when it refuses or takes nothing.
template <class Char, class Write>
bool writeInPieces(std::basic_string_view<Char> text, Write write) {
  while (!text.empty()) {
    DWORD count = static_cast<DWORD>(std::min(text.size(), kLargestWrite));
    DWORD written = 0;
    if (!write(text.data(), count, written) || written == 0) {
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
}

// The UTF-16 of `utf8` converted with `flags`; nullopt when the conversion refuses it.
std::optional<std::wstring> convertToWide(std::string_view utf8, DWORD flags) {
  if (utf8.empty()) {
    return std::wstring();
  }
  if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  int length = static_cast<int>(utf8.size());
  int units = ::MultiByteToWideChar(CP_UTF8, flags, utf8.data(), length, nullptr, 0);
  if (units <= 0) {
    return std::nullopt;
  }
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  ::MultiByteToWideChar(CP_UTF8, flags, utf8.data(), length, wide.data(), units);
  return wide;
}

}  // namespace

wchar_t wideCharacter(unsigned char byte) {
  return static_cast<wchar_t>(cp437ToCodePoint(byte));
}

std::wstring utf8ToWide(std::string_view utf8) {
  return convertToWide(utf8, 0).value_or(std::wstring());
}

std::optional<std::wstring> nameToWide(std::string_view utf8) {
  return convertToWide(utf8, MB_ERR_INVALID_CHARS);
}

std::string wideToUtf8(std::wstring_view wide) {
  if (wide.empty() || wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return {};
  }
  int length = static_cast<int>(wide.size());
  int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) {
    return {};
  }
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

std::string withCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') {
      out += '\r';
    }
    out += c;
  }
  return out;
}

bool writeAllBytes(HANDLE handle, std::string_view bytes) {
  return writeInPieces(bytes, [handle](const char* data, DWORD count, DWORD& written) {
    return ::WriteFile(handle, data, count, &written, nullptr) != 0;
  });
}

bool writeConsoleText(HANDLE console, std::wstring_view text) {
  return writeInPieces(text, [console](const wchar_t* data, DWORD count, DWORD& written) {
    return ::WriteConsoleW(console, data, count, &written, nullptr) != 0;
  });
}

}  // namespace arealist
