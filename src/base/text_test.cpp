/*
 * Checks that bytes above 127 keep their value and stay distinct when case is folded, and that
 * splitting drops empty parts.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace arealist {
namespace {

TEST(AsciiCase, UpperCaseIsAsciiOnly) {
  // '{' is the byte right after 'z', so it pins the upper end of the range.
  EXPECT_EQ(upperAscii("abc\xe9z{"), "ABC\xe9Z{");
  EXPECT_TRUE(equalsIgnoringCase("Make.Dat", "MAKE.DAT"));
  EXPECT_FALSE(equalsIgnoringCase("caf\xe9", "CAF\xc9"));
}

TEST(PartsBetween, LeavesEmptyPartsOut) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(partsBetween("/bbs//WC30/", '/'), (Parts{"bbs", "WC30"}));
  EXPECT_EQ(partsBetween("WC30\\DISP", '\\'), (Parts{"WC30", "DISP"}));
  EXPECT_EQ(partsBetween("name", '/'), (Parts{"name"}));
  EXPECT_EQ(partsBetween("", '/'), Parts{});
  EXPECT_EQ(partsBetween("///", '/'), Parts{});
}

}  // namespace
}  // namespace arealist
