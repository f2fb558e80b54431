// The board configuration reader: MAKEWILD.DAT gives the board's name, shown on row 6
// and in the display files' title frame, and the highest conference number, which
// bounds the reading of CONFDESC.DAT and the selection of conferences. It also decides
// the open mode of both Wildcat files.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/config_tables.h"
#include "base/failures.h"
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

constexpr std::int16_t kDenyNoneReadWrite = 66;
constexpr std::int16_t kCompatibilityReadWrite = 2;

}  // namespace

std::int16_t inputAccessModeFor(std::int16_t dosVersion) {
  return dosVersion > 299 ? kDenyNoneReadWrite : kCompatibilityReadWrite;
}

BoardConfiguration readBoardConfiguration(FileServices& services, const std::string& boardFilePath,
                                          std::int16_t& boardFileHandle) {
  BoardConfiguration board;
  std::int16_t eCode = 0;
  std::int16_t version = 0;
  services.dosVersion(version);
  board.InputAccessMode = inputAccessModeFor(version);

  boardFileHandle = 0;
  std::string buffer(kBoardConfigSize, ' ');

  // A name handed to a file service carries its own trailing NUL.
  services.fileOpen(kOpenExisting, boardFilePath + '\0', board.InputAccessMode, 0, boardFileHandle,
                    eCode);
  if (eCode > 0) {
    failWithECode(eCode);
  }

  std::int32_t size = 0;
  services.fileSizeRewind(boardFileHandle, size, eCode);
  if (eCode != 0) {
    failWithECode(eCode);
  }

  // One request for the whole block; a shorter file leaves the rest blank, and the
  // count actually read does not matter.
  std::int16_t count = kBoardConfigSize;
  services.fileReadWrite(boardFileHandle, kReadFunction, 0, buffer, count, eCode);
  if (eCode > 0) {
    failWithECode(eCode);
  }

  board.BoardName = readLengthPrefixedString(buffer, kBoardNamePosition, kBoardNameWidth);

  unsigned highest =
      static_cast<unsigned char>(buffer[kHighestConferenceOffset]) |
      static_cast<unsigned>(static_cast<unsigned char>(buffer[kHighestConferenceOffset + 1])) << 8;
  if (highest > kHighestUsableConference) {
    highest = 0;
  }
  board.MaxConference = static_cast<std::int16_t>(highest);
  return board;
}

void closeBoardConfiguration(FileServices& services, const BoardConfiguration& board,
                             std::int16_t& boardFileHandle) {
  if (board.MaxConference == 0) {
    // The file stays open: the ending closes it through BoardFileHandle.
    throw FatalInputFailure("Unable to determine maximum conference number.");
  }
  if (boardFileHandle != 0) {
    std::int16_t eCode = 0;
    services.fileOpen(kCloseHandle, std::string(), board.InputAccessMode, 0, boardFileHandle,
                      eCode);
    if (eCode > 0) {
      failWithECode(eCode);
    }
    boardFileHandle = 0;
  }
}

}  // namespace arealist
