// Writing the display files: for one OutputSpec, the header file or board-name
// frame, then per group a title block, its header file and its conferences two to a
// row, in colour or plain, ordinary or RIP. Header files are copied in pieces of
// bounded size, never held whole, so a header of one line of any length is copied in
// bounded memory.
//
// The driver calls writeDisplayFile once per OutputSpec, with ErrorContext set to
// "ERROR writing " and the path. The file is written beside its path and finished
// after its last line (TextFiles::finishOutput): its bytes are then on their way to
// the disk, and the driver puts it in place (TextFiles::commitFinished), so a run
// that ends while writing it leaves the old file as it was. A failing store operation is a
// ServiceFailure; a display or header file that cannot be written or read is an UnexpectedFailure.
//
// The first file of a run selects each group through the store and notes its order;
// the files after it list the noted lines and copy the header files kept from the
// first (group_orders.h, header_files.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/config_tables.h"
#include "fileio/file_services.h"
#include "fileio/text_files.h"
#include "output/group_orders.h"
#include "output/header_files.h"
#include "store/record_store.h"

namespace arealist {

// What the writer keeps from one display file of a run to the next: the order of each
// group written so far and the header files read so far. The driver owns it for the
// whole run.
struct DisplayFileMemory {
  GroupOrders orders;
  HeaderFiles headers;
};

// Writes the display file of `file`, listing the groups of `config` on the board
// named `boardName`: the lines of conferences 0 to `maxConference` that the
// ConferenceStore of `store` holds. A group not yet in `memory` is selected into the
// store's working elements, emptied there as it is written, and noted in `memory`.
// Header files are looked for with `services` and read with `textFiles`, unless
// `memory` holds them.
void writeDisplayFile(const OutputSpec& file, const Configuration& config,
                      const std::string& boardName, std::int16_t maxConference, RecordStore& store,
                      TextFiles& textFiles, FileServices& services, DisplayFileMemory& memory);

// Names to `textFiles` every header file a display file may copy (AREALIST.TOP,
// AREALIST.RIP and AREALIST.A to AREALIST.Z in the current directory): no display file
// ever takes the place of one, nor is made under one of those names there. The run
// and the check both keep them so.
void keepHeaderFilesUnwritten(TextFiles& textFiles);

// Whether the header file `name` is in the current directory (a file service match).
bool headerFileExists(FileServices& services, const std::string& name);
// The header file that begins a display file: AREALIST.RIP for the RIP variant when
// it is there, else AREALIST.TOP when it is there; empty when neither is, and the
// board's name is framed in its place.
std::string topHeaderFile(FileServices& services, bool ripMode);
// The same choice, with `exists` telling whether a header file is there.
std::string topHeaderFile(bool ripMode, const std::function<bool(const std::string&)>& exists);

// The blanks before a text of `length` characters centred in its frame: (80 -
// (length + 2)) / 2 rounded down, at least 1.
int centringIndent(int length);

}  // namespace arealist
