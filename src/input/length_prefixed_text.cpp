/*
 * Checks a length byte and the characters after it in one view function, which the string form
 * copies from.
 */
#include "input/length_prefixed_text.h"

#include <cstddef>

#include "base/failures.h"

namespace arealist {

std::string_view lengthPrefixedView(std::string_view buffer, int position, int maximum) {
  if (position < 1 || static_cast<std::size_t>(position) > buffer.size()) {
    throw UnexpectedFailure(kErrorMisuse, "length byte outside the buffer");
  }
  const std::size_t lengthOffset = static_cast<std::size_t>(position) - 1;
  // Without the unsigned cast, a byte of 200 would turn negative where char is signed.
  const int length = static_cast<unsigned char>(buffer[lengthOffset]);
  // Tested before the end check, so an overlong length yields empty even where it overruns the
  // buffer.
  if (length == 0 || length > maximum) {
    return {};
  }
  const std::size_t count = static_cast<std::size_t>(length);
  // Cannot wrap, since lengthOffset is below the size: 10 bytes at position 4 leave 6.
  if (count > buffer.size() - lengthOffset - 1) {
    throw UnexpectedFailure(kErrorMisuse, "string runs past the buffer");
  }
  return buffer.substr(lengthOffset + 1, count);
}

std::string readLengthPrefixedString(std::string_view buffer, int position, int maximum) {
  // The copy outlives the buffer, unlike the view.
  return std::string(lengthPrefixedView(buffer, position, maximum));
}

}  // namespace arealist
