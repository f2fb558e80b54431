// The board configuration reader: MAKEWILD.DAT gives the board's name, shown on row 6
// and in the display files' title frame, and the highest conference number, which
// bounds the reading of CONFDESC.DAT and the selection of conferences. It also decides
// the open mode of both Wildcat files.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/config_tables.h"
#include "base/failures.h"
#include "console/report.h"
#include "driver/run_state.h"
#include "input/input_files.h"
#include "input/length_prefixed_text.h"

namespace arealist {

namespace {

// MAKEWILD.DAT is read from its first 812 bytes; bytes that the file lacks stay blank.
constexpr std::int16_t kBoardConfigSize = 812;
// The board name: its length byte at offset 64 (position 65), at most 30 characters.
constexpr int kBoardNamePosition = 65;
constexpr int kBoardNameWidth = 30;
// The highest conference number, 16-bit unsigned, low byte first.
constexpr std::size_t kHighestConferenceOffset = 803;
constexpr unsigned kHighestUsableConference = kHighestConference;
// The row of the frame that shows the board's name.
constexpr int kBoardNameRow = 6;

constexpr std::int16_t kDenyNoneReadWrite = 66;
constexpr std::int16_t kCompatibilityReadWrite = 2;

}  // namespace

std::int16_t inputAccessModeFor(std::int16_t dosVersion) {
  return dosVersion > 299 ? kDenyNoneReadWrite : kCompatibilityReadWrite;
}

void readBoardConfiguration(RunState& state) {
  FileServices& services = state.services;

  std::int16_t version = 0;
  services.dosVersion(version);
  state.InputAccessMode = inputAccessModeFor(version);

  state.BoardFileHandle = 0;
  std::string buffer(kBoardConfigSize, ' ');

  // A name handed to a file service carries its own trailing NUL.
  services.fileOpen(kOpenExisting, state.BoardFilePath + '\0', state.InputAccessMode, 0,
                    state.BoardFileHandle, state.ECode);
  if (state.ECode > 0) {
    reportServiceError(state);
  }

  std::int32_t size = 0;
  services.fileSizeRewind(state.BoardFileHandle, size, state.ECode);
  if (state.ECode != 0) {
    reportServiceError(state);
  }

  // One request for the whole block; a shorter file leaves the rest blank, and the
  // count actually read does not matter.
  std::int16_t count = kBoardConfigSize;
  services.fileReadWrite(state.BoardFileHandle, kReadFunction, 0, buffer, count, state.ECode);
  if (state.ECode > 0) {
    reportServiceError(state);
  }

  state.BoardName = readLengthPrefixedString(buffer, kBoardNamePosition, kBoardNameWidth);

  // Shown in the colour in force: the active pair that the driver set for this phase.
  state.screen.terminal().moveToRow(kBoardNameRow);
  state.screen.StatusLine = state.BoardName;
  state.screen.printCentred();

  unsigned highest =
      static_cast<unsigned char>(buffer[kHighestConferenceOffset]) |
      static_cast<unsigned>(static_cast<unsigned char>(buffer[kHighestConferenceOffset + 1])) << 8;
  if (highest > kHighestUsableConference) {
    highest = 0;
  }
  state.MaxConference = static_cast<std::int16_t>(highest);

  if (state.MaxConference == 0) {
    // The file stays open: the ending closes it through BoardFileHandle.
    state.FailureText = "Unable to determine maximum conference number.";
    state.BadLine.clear();
    reportFatal(state);
  }

  if (state.BoardFileHandle != 0) {
    services.fileOpen(kCloseHandle, std::string(), state.InputAccessMode, 0, state.BoardFileHandle,
                      state.ECode);
    if (state.ECode > 0) {
      reportServiceError(state);
    }
    state.BoardFileHandle = 0;
  }
}

}  // namespace arealist
