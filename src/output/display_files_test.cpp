#include "output/display_files.h"

#include <gtest/gtest.h>

#include <string>

namespace arealist {
namespace {

TEST(StripColourCodes, RemovesCodesUpToTheFirstLoneAt) {
  struct Case {
    std::string line;
    std::string stripped;
  } cases[] = {
      {"@0E@Welcome to @0F@our board", "Welcome to our board"},
      {"Mail the sysop@ @0E@now", "Mail the sysop@ @0E@now"},
      {"@CLS@Hello", "@CLS@Hello"},
      {"no codes at all", "no codes at all"},
      {"", ""},
      {"@0E@", ""},
      {"@@@@", "@@@@"},
      {"@zz@any two characters", "any two characters"},
      {"@0E@@0F@back to back", "back to back"},
      {"end @0E@", "end "},
      {"@0E@x @1F", "x @1F"},
      {"@", "@"},
      {"@@0E@ protected", "@@0E@ protected"},
      {"x@0E@y@0F", "xy@0F"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stripColourCodes(c.line), c.stripped) << "line: " << c.line;
  }
}

TEST(CentringIndent, HalvesTheSpaceLeftAndKeepsOneBlank) {
  struct Case {
    int length;
    int indent;
  } cases[] = {{0, 39}, {10, 34}, {11, 33}, {12, 33}, {30, 24}, {75, 1}, {76, 1}, {200, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(centringIndent(c.length), c.indent) << "length " << c.length;
  }
}

}  // namespace
}  // namespace arealist
