#include "output/group_selection.h"

#include <gtest/gtest.h>

#include <string>

namespace arealist {
namespace {

std::string lineOf(std::string name, std::string numberField) {
  name.resize(25, ' ');
  return name + numberField + std::string(7, ' ');
}

TEST(ConferenceNumberOf, ReadsThreeDigitsOrFourForConferenceOneThousand) {
  struct Case {
    std::string line;
    int number;
  } cases[] = {
      {lineOf("Main Board", " - # 000"), 0},
      {lineOf("Sysop Chat", " - # 007"), 7},
      {lineOf("Last", " - # 999"), 999},
      {lineOf("Thousand", " - #1000"), 1000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(conferenceNumberOf(c.line), c.number) << c.line;
  }
}

}  // namespace
}  // namespace arealist
