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

}  // namespace

void formConferenceLine(std::string_view name, int number, std::string& line) {
  if (number < 0 || number > kHighestConference) {
    throw UnexpectedFailure(kErrorMisuse, "conference number out of range");
  }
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
  line[digitsAt] = static_cast<char>('0' + number / 100);
  line[digitsAt + 1] = static_cast<char>('0' + number / 10 % 10);
  line[digitsAt + 2] = static_cast<char>('0' + number % 10);
}

std::string formConferenceLine(std::string_view name, int number) {
  std::string line;
  formConferenceLine(name, number, line);
  return line;
}

int conferenceLineNumber(std::string_view line) {
  if (line.size() < static_cast<std::size_t>(kConferenceLineLength)) {
    return -1;
  }
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // Characters 30-33 (offsets 29-32) when character 30 is a digit, else 31-33.
  std::size_t first = isDigit(line[29]) ? 29 : 30;
  int number = 0;
  for (std::size_t i = first; i < static_cast<std::size_t>(kConferenceLineLength); ++i) {
    if (!isDigit(line[i])) {
      return -1;
    }
    number = number * 10 + (line[i] - '0');
  }
  return number;
}

}  // namespace arealist
