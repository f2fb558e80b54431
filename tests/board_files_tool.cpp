// Writes MAKEWILD.DAT and CONFDESC.DAT into a directory, for the end-to-end tests:
//
//   board_files_tool DIRECTORY BOARD-NAME HIGHEST-CONFERENCE RECORDS
//
// The board has RECORDS conference records, conference n named "Conference " and n in
// four digits. Exit status 0 when both files were written, 2 on a usage error, 1 when
// a file could not be written.

#include <cstdio>
#include <exception>
#include <string>

#include "testing/board_fixture.h"

int main(int argc, char** argv) {
  using namespace arealist::testing::fixture;
  if (argc != 5) {
    std::fputs("usage: board_files_tool DIRECTORY BOARD-NAME HIGHEST-CONFERENCE RECORDS\n", stderr);
    return 2;
  }
  try {
    const int highest = std::stoi(argv[3]);
    const int records = std::stoi(argv[4]);
    if (highest < 0 || highest > 65535 || records < 0) {
      std::fputs("board_files_tool: numbers out of range\n", stderr);
      return 2;
    }
    writeBoardFiles(argv[1], BoardConfigFile(argv[2], static_cast<std::uint16_t>(highest)),
                    ConferenceDescFile::numbered(records));
  } catch (const std::invalid_argument&) {
    std::fputs("board_files_tool: not a number\n", stderr);
    return 2;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "board_files_tool: %s\n", failure.what());
    return 1;
  }
  return 0;
}
