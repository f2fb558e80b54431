// The readers of the three input files: finding them (current directory, then the
// DOS search list), MAKEWILD.DAT (board name, highest conference, input access mode),
// AREALIST.CFG (the configuration tables) and CONFDESC.DAT (one ConferenceLine per
// named conference into the ConferenceStore). Each takes the services and the values
// it works with and gives back what it read; a failure is thrown as the failure
// value of its kind (base/failures.h) for the driver to report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/config_tables.h"
#include "fileio/file_services.h"
#include "fileio/text_files.h"
#include "input/config_file.h"
#include "store/record_store.h"

namespace arealist {

class HostFileSystem;

// What MAKEWILD.DAT gives the run.
struct BoardConfiguration {
  std::string BoardName;             // 0 to 30 characters
  std::int16_t MaxConference = 0;    // 1 to 1000 once checked; 0 when not usable
  std::int16_t InputAccessMode = 0;  // the open mode of both Wildcat files
  // The highest conference number as the file holds it, usable or not.
  std::uint16_t StoredHighestConference = 0;
};

// The name by which the file `name` is to be opened: the bare name when it is in the
// current directory, else drive, directory and name, found along the DOS search list
// (dosSearchList, whose length sizes the search field). Not found: FatalInputFailure with "<name> not found.  Is
// it in the DOS PATH?".
std::string locateInputFile(FileServices& services, HostFileSystem& host, const std::string& name);
// The same, and the file found is named to `textFiles` as one the run reads: no
// display file ever takes its place. The run and the check both find their input
// files so.
std::string locateKeptInputFile(FileServices& services, HostFileSystem& host, TextFiles& textFiles,
                                const std::string& name);

// Reads MAKEWILD.DAT at `boardFilePath`: BoardName, MaxConference (0 when the file
// gives none from 1 to 1000) and InputAccessMode. The file stays open in
// `boardFileHandle` until closeBoardConfiguration, so that the name can be shown
// before the highest conference is checked. A failing file service is a
// ServiceFailure; the ending closes a file left open.
BoardConfiguration readBoardConfiguration(FileServices& services, const std::string& boardFilePath,
                                          std::int16_t& boardFileHandle);
// Checks the highest conference number that `board` holds and closes MAKEWILD.DAT,
// read from `boardFilePath`: `boardFileHandle` is 0 afterwards. No usable number is a
// FatalInputFailure with the file still open (the ending closes it); a failing close
// is a ServiceFailure.
void closeBoardConfiguration(FileServices& services, const std::string& boardFilePath,
                             const BoardConfiguration& board, std::int16_t& boardFileHandle);

// The DOS open mode for both Wildcat files: 66 (read and write, deny none) from DOS
// 3.00 on (`dosVersion` above 299), else 2 (read and write, compatibility sharing).
std::int16_t inputAccessModeFor(std::int16_t dosVersion);

// What a check of AREALIST.CFG keeps of its reading: every line read, as the reading
// took it, its format errors, the first being the one at which a run stops, and the
// lines after the 25th group line, which the reading does not take in, each with the
// kind the reading would have given it.
struct ConfigurationTrace {
  std::vector<ConfigLineRead> linesRead;
  std::vector<ConfigFormatError> formatErrors;
  std::vector<ConfigLineRead> linesNotRead;
  // The file began with a UTF-8 byte-order mark, which the reading passed over.
  bool byteOrderMark = false;
};

// Reads AREALIST.CFG at `configFilePath` into `config`, whose tables are empty; a
// UTF-8 byte-order mark at the very start of the file is passed over. A
// format error is a FatalInputFailure with the offending line, `config` holding what
// was read up to it; a file that cannot be read is an UnexpectedFailure. With
// `trace`, the reading goes on past the format errors, which are noted there and not
// thrown (the caller reports them); the lines are noted as they are read, and after
// the 25th group line the rest of the file is read too, into the trace only.
void readConfigurationFile(TextFiles& textFiles, const std::string& configFilePath,
                           Configuration& config, ConfigurationTrace* trace = nullptr);

// Reads CONFDESC.DAT at `descriptionFilePath` into the ConferenceStore of `store`:
// records 0 to `maxConference` of 600 bytes, one ConferenceLine per named conference
// at element n + 1000 of store 1, the file opened in `inputAccessMode`. The first
// short record ends the reading without a message; a failing file or store operation
// is a ServiceFailure.
void readConferenceDescriptions(FileServices& services, RecordStore& store,
                                const std::string& descriptionFilePath, std::int16_t maxConference,
                                std::int16_t inputAccessMode);

// Ends the run with the failing ECode of a file service, as failWithECode does, and
// names the file it concerned (FileServices::lastFailure) for the line on standard
// error.
[[noreturn]] inline void failWithFileECode(const FileServices& services, std::int16_t eCode) {
  throw ServiceFailure(eCode, kHighestElement, services.lastFailure());
}

// The size of one CONFDESC.DAT record.
inline constexpr std::int16_t kConferenceRecordSize = 600;

}  // namespace arealist
