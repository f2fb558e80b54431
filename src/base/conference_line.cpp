/*
 * Lays out a conference as a fixed 33-character line and reads its number back by position. The
 * two directions share no parser, only the layout: the separators place the digits, and the reader
 * relies on the literal offsets 29 and 30, so a change to a width or separator must be matched
 * there.
 */
#include "base/conference_line.h"

#include <algorithm>
#include <cstddef>

#include "base/config_tables.h"
#include "base/failures.h"

namespace arealist {

namespace {

constexpr std::string_view kNumberSeparator = " - # ";
// Conference 1000 has four digits; the blank before them gives way to the first.
constexpr std::string_view kFourDigitSeparator = " - #";

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

void formConferenceLine(std::string_view name, int number, std::string& line) {
  if (number < 0 || number > kHighestConference) {
    throw UnexpectedFailure(kErrorMisuse, "conference number out of range");
  }
  // Wipes whatever the buffer held and supplies the padding of a short name. Because this comes
  // before the name is copied, `name` must not be a view into `line`.
  line.assign(static_cast<std::size_t>(kConferenceLineLength), ' ');
  const std::size_t nameLength =
      std::min(name.size(), static_cast<std::size_t>(kConferenceNameWidth));
  line.replace(0, nameLength, name.substr(0, nameLength));
  const std::size_t separatorAt = static_cast<std::size_t>(kConferenceNameWidth);
  if (number == kHighestConference) {
    line.replace(separatorAt, kFourDigitSeparator.size(), kFourDigitSeparator);
    line.replace(separatorAt + kFourDigitSeparator.size(), 4, "1000");
    return;
  }
  line.replace(separatorAt, kNumberSeparator.size(), kNumberSeparator);
  const std::size_t digitsAt = separatorAt + kNumberSeparator.size();
  // Only 0 to 999 gets here, so three digits suffice: 42 gives 0, 4 and 2.
  line[digitsAt] = static_cast<char>('0' + number / 100);
  line[digitsAt + 1] = static_cast<char>('0' + number / 10 % 10);
  line[digitsAt + 2] = static_cast<char>('0' + number % 10);
}

std::string formConferenceLine(std::string_view name, int number) {
  std::string line;
  formConferenceLine(name, number, line);
  return line;
}

std::string_view conferenceLineDigits(std::string_view line) {
  if (line.size() < static_cast<std::size_t>(kConferenceLineLength)) {
    return {};
  }
  // Offsets 29-32 when offset 29 holds a digit, else 30-32.
  return isDigit(line[29]) ? line.substr(29, 4) : line.substr(30, 3);
}

int conferenceLineNumber(std::string_view line) {
  const std::string_view digits = conferenceLineDigits(line);
  if (digits.empty()) {
    return -1;
  }
  int number = 0;
  for (char c : digits) {
    if (!isDigit(c)) {
      return -1;
    }
    // At most four digits arrive, so the sum peaks at 9999 and cannot overflow.
    number = number * 10 + (c - '0');
  }
  return number <= kHighestConference ? number : -1;
}

}  // namespace arealist
