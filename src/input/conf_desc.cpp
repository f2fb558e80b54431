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
#include "input/input_files.h"
#include "input/length_prefixed_text.h"

namespace arealist {

namespace {

constexpr int kNamePosition = 1;

}  // namespace

void readConferenceDescriptions(FileServices& services, RecordStore& store,
                                const std::string& descriptionFilePath, std::int16_t maxConference,
                                std::int16_t inputAccessMode) {
  std::int16_t eCode = 0;
  std::int16_t handle = 0;

  // A name handed to a file service carries its own trailing NUL.
  services.fileOpen(kOpenExisting, descriptionFilePath + '\0', inputAccessMode, 0, handle, eCode);
  if (eCode != 0) {
    failWithECode(eCode);
  }

  // One record buffer and one line buffer for the whole file.
  std::string record(static_cast<std::size_t>(kConferenceRecordSize), ' ');
  std::string line;
  line.reserve(static_cast<std::size_t>(kConferenceLineLength));

  for (std::int16_t n = 0; n <= maxConference; ++n) {
    record.assign(static_cast<std::size_t>(kConferenceRecordSize), ' ');
    const std::int32_t offset =
        static_cast<std::int32_t>(n) * static_cast<std::int32_t>(kConferenceRecordSize);
    if (offset == 0) {
      // A read at offset 0 starts wherever the file position is: put it at the start.
      std::int32_t size = 0;
      services.fileSizeRewind(handle, size, eCode);
      if (eCode != 0) {
        failWithECode(eCode);
      }
    }

    std::int16_t count = kConferenceRecordSize;
    services.fileReadWrite(handle, kReadFunction, offset, record, count, eCode);
    if (eCode != 0) {
      failWithECode(eCode);
    }
    if (count < kConferenceRecordSize) {
      break;  // the file has ended; an incomplete last record is ignored
    }

    const std::string_view name = lengthPrefixedView(record, kNamePosition, kConferenceNameWidth);
    if (!name.empty()) {
      formConferenceLine(name, n, line);
      store.storePut(kConferenceStore, static_cast<std::int16_t>(n + kConferenceElementBase), line,
                     eCode);
      if (eCode != 0) {
        failWithECode(eCode);
      }
    }
  }

  if (handle != 0) {
    services.fileOpen(kCloseHandle, std::string(), inputAccessMode, 0, handle, eCode);
    if (eCode != 0) {
      failWithECode(eCode);
    }
    handle = 0;
  }
}

}  // namespace arealist
