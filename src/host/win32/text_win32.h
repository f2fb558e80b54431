// Text at the boundary of the Windows host: the program's texts are UTF-8 (or code
// page 437 bytes), the system's wide-character calls take UTF-16.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace arealist {

// The console character of code page 437 byte `byte`: every code point of the table
// is in the basic multilingual plane, so one UTF-16 unit.
wchar_t wideCharacter(unsigned char byte);

// UTF-16 of a UTF-8 text (an invalid sequence becomes U+FFFD).
std::wstring utf8ToWide(std::string_view utf8);

// UTF-16 of a UTF-8 name for the system's calls; nullopt when it is not valid UTF-8,
// so that no file is ever opened or made under a name other than the one asked for.
std::optional<std::wstring> nameToWide(std::string_view utf8);

// UTF-8 of a text the system gave (an unpaired surrogate becomes U+FFFD).
std::string wideToUtf8(std::wstring_view wide);

// The text with every line feed preceded by a carriage return, as Windows ends lines.
std::string withCrLf(std::string_view text);

// Writes all of `bytes` to a file or a pipe; false when the handle refuses them.
bool writeAllBytes(HANDLE handle, std::string_view bytes);

// Writes all of `text` to a console screen buffer; false when it refuses it.
bool writeConsoleText(HANDLE console, std::wstring_view text);

}  // namespace arealist
