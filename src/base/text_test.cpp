#include "base/text.h"

#include <gtest/gtest.h>

namespace arealist {
namespace {

TEST(AsciiCase, UpperCaseIsAsciiOnly) {
  EXPECT_EQ(upperAscii("abc\xe9z{"), "ABC\xe9Z{");
  EXPECT_TRUE(equalsIgnoringCase("Make.Dat", "MAKE.DAT"));
  EXPECT_FALSE(equalsIgnoringCase("caf\xe9", "CAF\xc9"));
}

}  // namespace
}  // namespace arealist
