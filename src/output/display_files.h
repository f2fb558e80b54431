// Writing the display files: for one OutputSpec, the header file or board-name
// frame, then per group a title block, its header file and its conferences two to a
// row, in colour or plain, ordinary or RIP. Header files are copied in pieces of
// bounded size, never held whole, so a header of one line of any length is copied in
// bounded memory.
//
// The driver calls writeDisplayFile once per OutputSpec, with ErrorContext set to
// "ERROR writing " and the path. The file is written beside its path and put in
// place only after its last line, so a run that ends while writing it leaves the
// old file as it was. A failing store operation is a ServiceFailure; a display or
// header file that cannot be written or read is an UnexpectedFailure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/config_tables.h"
#include "fileio/file_services.h"
#include "fileio/text_files.h"
#include "store/record_store.h"

namespace arealist {

// The group being written and the number of its lines, as the writer goes.
struct GroupProgress {
  std::int16_t CurrentGroup = 0;
  std::int16_t SelectionCount = 0;
};

// Writes the display file of `file`, listing the groups of `config` on the board
// named `boardName`: the lines of conferences 0 to `maxConference` that the
// ConferenceStore of `store` holds, each group's selected into the store's working
// elements and emptied there as they are written. Header files are looked for with
// `services` and read, as the display file is written, with `textFiles`. `progress`
// follows the groups.
void writeDisplayFile(const OutputSpec& file, const Configuration& config,
                      const std::string& boardName, std::int16_t maxConference, RecordStore& store,
                      TextFiles& textFiles, FileServices& services, GroupProgress& progress);

// The blanks before a text of `length` characters centred in its frame: (80 -
// (length + 2)) / 2 rounded down, at least 1.
int centringIndent(int length);

// Removes the four-character colour codes "@XX@" of a header line, as far as they
// follow one another from its first "@": the search restarts from the start after
// each removal and stops for the line at the first "@" that opens no code.
std::string stripColourCodes(std::string line);

// The same for a line that comes in pieces of any size: the bytes of each piece that
// are settled are appended to `kept`; an "@" near a piece's end and the bytes after
// it are held back until the next piece, or the line's end, tells whether they open
// a code. Never more than three bytes are held.
class ColourCodeStripper {
 public:
  void add(std::string_view piece, std::string& kept);
  // The line has ended: what was held back is appended, and the next line starts afresh.
  void endLine(std::string& kept);

 private:
  std::string held_;
  // An "@" that opens no code was met: the rest of the line is kept as it is.
  bool stopped_ = false;
};

}  // namespace arealist
