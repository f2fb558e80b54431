// The one code page 437 to Unicode table of the project. Every character that the
// console shows and every character that the preview shows goes through it. Bytes
// 0-31 and 127 map to their code page 437 glyphs (byte 0 to a blank), never to
// control characters, so no data file can send control sequences to a terminal. Also
// the box-drawing characters that the screen and the display files draw frames with.
#pragma once

#include <string>
#include <string_view>

namespace arealist {

// The code page 437 box-drawing characters that frames are drawn with: the double-line
// frame of the console's screen and of a display file's board name, the joins of a
// double rule with the frame's sides, and the single line between two entries.
namespace cp437 {
inline constexpr char kTopLeft = '\xC9';         // 201
inline constexpr char kTopRight = '\xBB';        // 187
inline constexpr char kBottomLeft = '\xC8';      // 200
inline constexpr char kBottomRight = '\xBC';     // 188
inline constexpr char kVertical = '\xBA';        // 186
inline constexpr char kHorizontal = '\xCD';      // 205
inline constexpr char kLeftJoin = '\xCC';        // 204
inline constexpr char kRightJoin = '\xB9';       // 185
inline constexpr char kSingleVertical = '\xB3';  // 179
}  // namespace cp437

// The Unicode code point of code page 437 byte `byte`.
char32_t cp437ToCodePoint(unsigned char byte);

// Appends the UTF-8 form of one code point.
void appendUtf8(std::string& out, char32_t codePoint);

// The UTF-8 form of a text of code page 437 bytes.
std::string cp437ToUtf8(std::string_view cp437);

// `text` with its control bytes (0-31 and 127) written as \xNN, for a line of the
// program's own on standard output or error: a name or a line of a file that holds
// them can send no control to the terminal, and the line stays one line. Other bytes
// are kept as they are.
std::string escapeControlBytes(std::string_view text);

}  // namespace arealist
