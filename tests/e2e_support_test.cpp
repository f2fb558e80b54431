// The comparison of the end-to-end tests names the first line that differs, readably:
// code page 437 bytes as their characters, control bytes as \xNN.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"

namespace arealist::e2e {
namespace {

std::string messageOf(const ::testing::AssertionResult& result) {
  return result.message();
}

TEST(SameLines, NamesTheFirstDifferingLineWithBothVersions) {
  ::testing::AssertionResult result = sameDisplayFile(
      "LIST.RIP", "one\r\n\xCD\xCD two\r\nthree\r\n", "one\r\n\xCD\xCD tw\x12o\r\nthree\r\n");
  EXPECT_FALSE(result);
  EXPECT_EQ(messageOf(result),
            "LIST.RIP: line 2 differs from column 6\n"
            "  expected: \"\u2550\u2550 two\"\n"
            "  actual:   \"\u2550\u2550 tw\\x12o\"");
}

TEST(SameLines, NamesAMissingOrAnExtraLine) {
  EXPECT_EQ(
      messageOf(sameLines("screen", "a\nb\nc\n", "a\n", "\n", false)),
      "screen: line 2 is missing (the text has 1 of the 3 lines expected)\n  expected: \"b\"");
  EXPECT_EQ(messageOf(sameLines("screen", "a\nb\n", "a\nb\n\xE2\x95\x91\n", "\n", false)),
            "screen: line 3 is one too many (2 lines expected, 3 written)\n  actual:   \"\u2551\"");
}

TEST(SameLines, TellsALineEndApart) {
  EXPECT_FALSE(sameDisplayFile("LIST.TXT", "a\r\n", "a"));
  EXPECT_TRUE(sameDisplayFile("LIST.TXT", "a\r\n", "a\r\n"));
}

}  // namespace
}  // namespace arealist::e2e
