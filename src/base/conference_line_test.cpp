#include "base/conference_line.h"

#include <gtest/gtest.h>

#include <string>

#include "base/failures.h"

namespace arealist {
namespace {

TEST(FormConferenceLine, NamePaddedToTwentyFiveThenTheNumber) {
  struct Case {
    std::string name;
    int number;
    std::string line;
  };
  const Case cases[] = {
      {"Amateur Radio", 5, "Amateur Radio             - # 005"},
      {"General", 0, "General                   - # 000"},
      {"Seven", 7, "Seven                     - # 007"},
      {"Answer", 42, "Answer                    - # 042"},
      {"Hundreds", 123, "Hundreds                  - # 123"},
      {"Last three", 999, "Last three                - # 999"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", 25, "ABCDEFGHIJKLMNOPQRSTUVWXY - # 025"},
      {" ", 1, "                          - # 001"},
      // Conference 1000 carries its own four digits.
      {"The Thousandth", 1000, "The Thousandth            - #1000"},
  };
  for (const Case& c : cases) {
    std::string line = formConferenceLine(c.name, c.number);
    EXPECT_EQ(line, c.line) << "conference " << c.number;
    EXPECT_EQ(line.size(), 33u);
    EXPECT_EQ(conferenceLineNumber(line), c.number) << "conference " << c.number;
  }
}

TEST(FormConferenceLine, ALongerNameIsCutAndBytesStayAsTheyAre) {
  EXPECT_EQ(formConferenceLine("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 3),
            "ABCDEFGHIJKLMNOPQRSTUVWXY - # 003");
  std::string name("\x01\xFF\0z", 4);
  EXPECT_EQ(formConferenceLine(name, 9), name + std::string(21, ' ') + " - # 009");
}

TEST(FormConferenceLine, ReusesTheCallersBuffer) {
  std::string line(40, 'x');
  formConferenceLine("Chat", 12, line);
  EXPECT_EQ(line, "Chat                      - # 012");
}

TEST(FormConferenceLine, NumbersOutsideZeroToOneThousandAreAMisuse) {
  for (int number : {-1, 1001, 32767}) {
    try {
      formConferenceLine("Name", number);
      ADD_FAILURE() << "no failure for " << number;
    } catch (const UnexpectedFailure& failure) {
      EXPECT_EQ(failure.errorNumber(), kErrorMisuse);
    }
  }
}

TEST(ConferenceLineNumber, ReadsThreeOrFourDigitsBack) {
  // Lines as the store hands them back in a 40-character working buffer.
  EXPECT_EQ(conferenceLineNumber(formConferenceLine("A", 1000) + "       "), 1000);
  EXPECT_EQ(conferenceLineNumber(formConferenceLine("A", 0) + "       "), 0);
  EXPECT_EQ(conferenceLineNumber("short"), -1);
  EXPECT_EQ(conferenceLineNumber("Name                      - # 0x1"), -1);
}

}  // namespace
}  // namespace arealist
