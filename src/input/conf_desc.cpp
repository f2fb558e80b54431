// The conference description reader: every conference of CONFDESC.DAT that has a
// usable name becomes one ConferenceLine in the ConferenceStore, at element
// conference number + 1000. The number of a line is the index of its record; the
// file's own contents never give a number.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/conference_line.h"
#include "base/config_tables.h"
#include "base/failures.h"
#include "console/report.h"
#include "driver/run_state.h"
#include "input/input_files.h"
#include "input/length_prefixed_text.h"

namespace arealist {

namespace {

constexpr int kNamePosition = 1;

}  // namespace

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
