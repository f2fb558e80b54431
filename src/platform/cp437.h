// The one code page 437 to Unicode table of the project. Every character that the
// console shows and every character that the preview shows goes through it. Bytes
// 0-31 and 127 map to their code page 437 glyphs (byte 0 to a blank), never to
// control characters, so no data file can send control sequences to a terminal.
#pragma once

#include <string>
#include <string_view>

namespace arealist {

// The Unicode code point of code page 437 byte `byte`.
char32_t cp437ToCodePoint(unsigned char byte);

// Appends the UTF-8 form of one code point.
void appendUtf8(std::string& out, char32_t codePoint);

// The UTF-8 form of a text of code page 437 bytes.
std::string cp437ToUtf8(std::string_view cp437);

}  // namespace arealist
