// The conference description reader: every conference of CONFDESC.DAT that has a
// usable name becomes one ConferenceLine in the ConferenceStore, at element
// conference number + 1000. The number of a line is the index of its record; the
// file's own contents never give a number.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/report.h"
#include "driver/run_state.h"
#include "input/config_tables.h"
#include "input/input_files.h"
#include "base/failures.h"

namespace arealist {

namespace {

constexpr int kNamePosition = 1;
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

void readConferenceDescriptions(RunState& state) {
  FileServices& services = state.services;
  state.ErrorContext = "ERROR reading CONFDESC.DAT";
  std::int16_t handle = 0;

  // A name handed to a file service carries its own trailing NUL.
  services.fileOpen(kOpenExisting, state.DescriptionFilePath + '\0', state.InputAccessMode, 0,
                    handle, state.ECode);
  if (state.ECode != 0) {
    reportServiceError(state);
  }

  // One record buffer and one line buffer for the whole file.
  std::string record(static_cast<std::size_t>(kConferenceRecordSize), ' ');
  std::string line;
  line.reserve(static_cast<std::size_t>(kConferenceLineLength));

  for (std::int16_t n = 0; n <= state.MaxConference; ++n) {
    record.assign(static_cast<std::size_t>(kConferenceRecordSize), ' ');
    const std::int32_t offset =
        static_cast<std::int32_t>(n) * static_cast<std::int32_t>(kConferenceRecordSize);
    if (offset == 0) {
      // A read at offset 0 starts wherever the file position is: put it at the start.
      std::int32_t size = 0;
      services.fileSizeRewind(handle, size, state.ECode);
      if (state.ECode != 0) {
        reportServiceError(state);
      }
    }

    std::int16_t count = kConferenceRecordSize;
    services.fileReadWrite(handle, kReadFunction, offset, record, count, state.ECode);
    if (state.ECode != 0) {
      reportServiceError(state);
    }
    if (count < kConferenceRecordSize) {
      break;  // the file has ended; an incomplete last record is ignored
    }

    const std::string_view name = lengthPrefixedView(record, kNamePosition, kConferenceNameWidth);
    if (!name.empty()) {
      formConferenceLine(name, n, line);
      state.store.storePut(kConferenceStore, static_cast<std::int16_t>(n + kConferenceElementBase),
                           line, state.ECode);
      if (state.ECode != 0) {
        reportServiceError(state);
      }
    }
  }

  if (handle != 0) {
    services.fileOpen(kCloseHandle, std::string(), state.InputAccessMode, 0, handle, state.ECode);
    if (state.ECode != 0) {
      reportServiceError(state);
    }
    handle = 0;
  }
}

}  // namespace arealist
