// Small text helpers that every room may use: ASCII case without the C library's
// locale, so that code page 437 letters never change, and a comparison without regard
// to that case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace arealist {

// ASCII a-z to A-Z only, whatever the C library's locale.
char upperAscii(char c);
std::string upperAscii(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The parts of `text` between the separators, from the left; empty parts (two
// separators in a row, one at either end) are left out.
std::vector<std::string> partsBetween(std::string_view text, char separator);

}  // namespace arealist
