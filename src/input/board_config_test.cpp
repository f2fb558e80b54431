#include <gtest/gtest.h>

#include <string>

#include "input/input_files.h"
#include "platform/unexpected_failure.h"

namespace arealist {
namespace {

// A buffer of `size` blanks with `length` at 1-based `position`, followed by the
// characters 'a', 'b', 'c', ... up to the end.
std::string lengthPrefixed(std::size_t size, int position, unsigned length) {
  std::string buffer(size, ' ');
  buffer[static_cast<std::size_t>(position - 1)] = static_cast<char>(length);
  for (std::size_t i = static_cast<std::size_t>(position); i < size; ++i) {
    buffer[i] = static_cast<char>('a' + (i - static_cast<std::size_t>(position)) % 26);
  }
  return buffer;
}

TEST(ReadLengthPrefixedString, TakesTheLengthByteAndThatManyCharacters) {
  struct Case {
    unsigned length;
    int maximum;
    std::size_t expected;
  };
  const Case cases[] = {
      {0, 30, 0},  {1, 30, 1},  {25, 30, 25}, {26, 30, 26}, {30, 30, 30},
      {31, 30, 0}, {32, 30, 0}, {255, 30, 0}, {25, 25, 25}, {26, 25, 0},
  };
  for (const Case& c : cases) {
    std::string buffer = lengthPrefixed(812, 65, c.length);
    std::string name = readLengthPrefixedString(buffer, 65, c.maximum);
    EXPECT_EQ(name, buffer.substr(65, c.expected))
        << "length " << c.length << ", maximum " << c.maximum;
  }
}

TEST(ReadLengthPrefixedString, KeepsEveryByteUnchanged) {
  std::string buffer(600, ' ');
  buffer[0] = 5;
  buffer.replace(1, 5, std::string(" a\0\xFF ", 5));
  EXPECT_EQ(readLengthPrefixedString(buffer, 1, 25), std::string(" a\0\xFF ", 5));
}

TEST(ReadLengthPrefixedString, AStringPastTheBufferIsAMisuse) {
  std::string buffer = lengthPrefixed(10, 8, 5);
  try {
    readLengthPrefixedString(buffer, 8, 30);
    FAIL() << "no failure";
  } catch (const UnexpectedFailure& failure) {
    EXPECT_EQ(failure.errorNumber(), kErrorMisuse);
  }
  EXPECT_THROW(readLengthPrefixedString(buffer, 11, 30), UnexpectedFailure);
  EXPECT_THROW(readLengthPrefixedString(buffer, 0, 30), UnexpectedFailure);
}

TEST(InputAccessMode, DenyNoneFromDos300On) {
  struct Case {
    std::int16_t version;
    std::int16_t mode;
  };
  const Case cases[] = {{211, 2}, {299, 2}, {300, 66}, {330, 66}, {500, 66}};
  for (const Case& c : cases) {
    EXPECT_EQ(inputAccessModeFor(c.version), c.mode) << "DOS version " << c.version;
  }
}

}  // namespace
}  // namespace arealist
