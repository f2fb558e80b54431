// The text form of the Wildcat files: a length byte followed by that many characters,
// as MAKEWILD.DAT gives the board's name and CONFDESC.DAT each conference's name.
#pragma once

#include <string>
#include <string_view>

namespace arealist {

// A string stored as a length byte and its characters at 1-based `position` of
// `buffer`; empty when the length is 0 or above `maximum`. The characters are taken
// byte for byte. A string that would run past the end of the buffer is an internal
// misuse (UnexpectedFailure 5): the readers always pass buffers of their full size.
std::string readLengthPrefixedString(std::string_view buffer, int position, int maximum);
// The same as a view into `buffer`.
std::string_view lengthPrefixedView(std::string_view buffer, int position, int maximum);

}  // namespace arealist
