/*
 * Pins the conference line byte for byte and checks that reading it back gives the number it was
 * formed from. Forming is tested first, then reading, both on freshly formed lines and on lines
 * assembled by hand, which can carry digits that forming would refuse to write.
 */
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
  // The 25-letter name fills its field with no padding, and the blank name shows that the number's
  // place does not depend on the name.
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
  // The explicit length keeps the NUL and the byte after it in the name; 4 bytes and 21 blanks
  // make up the 25.
  std::string name("\x01\xFF\0z", 4);
  EXPECT_EQ(formConferenceLine(name, 9), name + std::string(21, ' ') + " - # 009");
}

TEST(FormConferenceLine, ReusesTheCallersBuffer) {
  // Starts longer than a line and filled with x, so any leftover character or length would show.
  std::string line(40, 'x');
  formConferenceLine("Chat", 12, line);
  EXPECT_EQ(line, "Chat                      - # 012");
}

TEST(FormConferenceLine, NumbersOutsideZeroToOneThousandAreAMisuse) {
  // -1 and 1001 are the nearest numbers outside the range on either side.
  for (int number : {-1, 1001, 32767}) {
    try {
      formConferenceLine("Name", number);
      // Reached only when nothing was thrown; without it a missing exception would pass unnoticed.
      ADD_FAILURE() << "no failure for " << number;
    } catch (const UnexpectedFailure& failure) {
      EXPECT_EQ(failure.errorNumber(), kErrorMisuse);
    }
  }
}

// A line as the store hands it back in a 40-character working buffer.
std::string lineOf(std::string name, std::string numberField) {
  // `numberField` must be 8 characters for the total to be 40 (25 + 8 + 7); resize also cuts a
  // name that is too long.
  name.resize(25, ' ');
  return name + numberField + std::string(7, ' ');
}

TEST(ConferenceLineNumber, ReadsThreeOrFourDigitsBack) {
  EXPECT_EQ(conferenceLineNumber(formConferenceLine("A", 1000) + "       "), 1000);
  EXPECT_EQ(conferenceLineNumber(formConferenceLine("A", 0) + "       "), 0);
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
    EXPECT_EQ(conferenceLineNumber(c.line), c.number) << c.line;
  }
}

// A line carries no number unless every character of its digits is a digit and it
// names a conference of 0 to 1000.
TEST(ConferenceLineNumber, ALineWithoutItsDigitsCarriesNone) {
  // Apart from the first, these are long enough to have digits, so they fail on content: a letter
  // or a blank among the digits, or 1001 and 9999 being above 1000.
  const std::string cases[] = {
      "short",
      "Name                      - # 0x1",
      lineOf("Blank digits", " - #    "),
      lineOf("One digit", " - # 7  "),
      lineOf("Past the last", " - #1001"),
      lineOf("Four nines", " - #9999"),
  };
  for (const std::string& line : cases) {
    EXPECT_EQ(conferenceLineNumber(line), -1) << line;
  }
}

TEST(ConferenceLineDigits, TheThreeDigitsOrTheFourOfConferenceOneThousand) {
  EXPECT_EQ(conferenceLineDigits(formConferenceLine("Seven", 7)), "007");
  // The trailing blanks must not end up in the digits, which stop at character 33.
  EXPECT_EQ(conferenceLineDigits(formConferenceLine("Thousand", 1000) + "       "), "1000");
  EXPECT_EQ(conferenceLineDigits("short"), "");
}

}  // namespace
}  // namespace arealist
