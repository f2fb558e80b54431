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
// Records are read in runs of this many, 32,400 bytes: the most whole records that
// one transfer of the file services, counted in 16 bits, can take.
constexpr int kRecordsPerRead = 32767 / kConferenceRecordSize;

// Ends the run with a failing ECode of a store operation.
void check(std::int16_t eCode) {
  if (eCode != 0) {
    failWithECode(eCode);
  }
}

// Ends the run with a failing ECode of a file operation, naming the file.
void checkFile(FileServices& services, std::int16_t eCode) {
  if (eCode != 0) {
    failWithFileECode(services, eCode);
  }
}

}  // namespace

void readConferenceDescriptions(FileServices& services, RecordStore& store,
                                const std::string& descriptionFilePath, std::int16_t maxConference,
                                std::int16_t inputAccessMode) {
  std::int16_t eCode = 0;
  std::int16_t handle = 0;

  // A name handed to a file service carries its own trailing NUL.
  services.fileOpen(kOpenExisting, descriptionFilePath + '\0', inputAccessMode, 0, handle, eCode);
  checkFile(services, eCode);

  // One buffer for a run of records and one line buffer for the whole file.
  std::string records(static_cast<std::size_t>(kRecordsPerRead * kConferenceRecordSize), ' ');
  std::string line;
  line.reserve(static_cast<std::size_t>(kConferenceLineLength));

  for (int first = 0; first <= maxConference; first += kRecordsPerRead) {
    const int wanted = std::min(kRecordsPerRead, maxConference + 1 - first);
    const std::int32_t offset = first * kConferenceRecordSize;
    if (offset == 0) {
      // A read at offset 0 starts wherever the file position is: put it at the start.
      std::int32_t size = 0;
      services.fileSizeRewind(handle, size, eCode);
      checkFile(services, eCode);
    }

    auto count = static_cast<std::int16_t>(wanted * kConferenceRecordSize);
    services.fileReadWrite(handle, kReadFunction, offset, records, count, eCode);
    checkFile(services, eCode);

    // The file has ended where a read comes back short; an incomplete last record is
    // ignored.
    const int whole = count / kConferenceRecordSize;
    for (int r = 0; r < whole; ++r) {
      const std::string_view record =
          std::string_view(records).substr(static_cast<std::size_t>(r * kConferenceRecordSize),
                                           static_cast<std::size_t>(kConferenceRecordSize));
      const std::string_view name = lengthPrefixedView(record, kNamePosition, kConferenceNameWidth);
      if (!name.empty()) {
        const int n = first + r;
        formConferenceLine(name, n, line);
        store.storePut(kConferenceStore, static_cast<std::int16_t>(n + kConferenceElementBase),
                       line, eCode);
        check(eCode);
      }
    }
    if (whole < wanted) {
      break;
    }
  }

  if (handle != 0) {
    services.fileOpen(kCloseHandle, std::string(), inputAccessMode, 0, handle, eCode);
    checkFile(services, eCode);
    handle = 0;
  }
}

}  // namespace arealist
