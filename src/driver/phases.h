// The phases of a run as the driver carries them out on its run state: each hands
// its Part only the parts of the state that the Part reads or fills, and keeps what
// the Part gives back. A failure goes up to the driver's one failure handler.
//
// The reading phases are one table, kReadingPhases, of their status rows, texts, work
// in progress and work: the run shows and runs them from it, and the check run
// (check_run.h) reads the three files from it, so that it reads them as a run does.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "driver/run_state.h"

namespace arealist {

// The input files in the order in which they are looked for, by the names looked for.
struct InputFileName {
  InputFile file;
  const char* name;
};
inline constexpr std::array<InputFileName, 3> kInputFiles = {{
    {InputFile::kConfiguration, "AREALIST.CFG"},
    {InputFile::kBoard, "MAKEWILD.DAT"},
    {InputFile::kDescriptions, "CONFDESC.DAT"},
}};
// The work in progress while the input file `name` is looked for.
std::string locatingContext(const std::string& name);
// The status line of the display file at DOS path `path` while it is written, and
// the work in progress then, and while it is put in place.
std::string writingLabel(const std::string& path);
std::string writingContext(const std::string& path);

// What the reading phases read through and fill, in a run and in the check alike.
struct ReadingParts {
  FileServices& services;
  TextFiles& textFiles;
  // Its ConferenceStore is set up before CONFDESC.DAT is read.
  RecordStore& store;
  // The names the three files were found by.
  const InputFilePaths& paths;
  BoardConfiguration& board;
  // MAKEWILD.DAT while it is open; the ending closes a file a failure left open.
  std::int16_t& boardFileHandle;
  Configuration& config;
  // The check's: AREALIST.CFG is read on past its format errors, which are noted
  // here and not thrown. Null in a run.
  ConfigurationTrace* trace = nullptr;
  // The run's: shows the board's name as soon as it is read, before its highest
  // conference is checked. Empty in the check.
  std::function<void(const std::string& boardName)> showBoardName;
};

// One reading phase: the file it reads, the row of its status line and the text shown
// there, the ErrorContext while it runs, and its work.
struct ReadingPhase {
  InputFile file;
  std::int16_t row;
  const char* label;
  const char* errorContext;
  void (*work)(ReadingParts& parts);
};

// MAKEWILD.DAT: BoardName (shown at once), MaxConference and InputAccessMode.
void readBoardPhase(ReadingParts& parts);
// AREALIST.CFG into the configuration tables.
void readConfigurationPhase(ReadingParts& parts);
// CONFDESC.DAT into the ConferenceStore.
void readDescriptionsPhase(ReadingParts& parts);

inline constexpr std::array<ReadingPhase, 3> kReadingPhases = {{
    {InputFile::kBoard, 8, "Reading MAKEWILD.DAT info", "ERROR reading MAKEWILD.DAT",
     readBoardPhase},
    {InputFile::kConfiguration, 9, "Reading AREALIST.CFG info", "ERROR reading AREALIST.CFG",
     readConfigurationPhase},
    {InputFile::kDescriptions, 10, "Reading CONFDESC.DAT info", "ERROR reading CONFDESC.DAT",
     readDescriptionsPhase},
}};
// The reading phase of `file`.
const ReadingPhase& readingPhaseOf(InputFile file);

// The parts of a run that its reading phases read and fill; the board's name shown
// on row 6, in the colour in force.
ReadingParts readingPartsOf(RunState& state);
// Runs reading phase `phase`'s work on `state`, in its ErrorContext, without its row.
void runReadingPhase(RunState& state, const ReadingPhase& phase);

// Sets the ConferenceStore up with StoreBudget and Element; ECode gets the result.
void setUpStorePhase(RunState& state);
// The name to open the input file `name` by.
std::string locatePhase(RunState& state, const std::string& name);
// The display file of OutputSpec CurrentOutput, written and finished: it waits to be
// put in place.
void displayFilePhase(RunState& state);
// The display file written first of those that wait, number OutputsInPlace + 1, put
// in place of its old file, its bytes on the disk.
void displayInPlacePhase(RunState& state);
// The folders of the display files written, each flushed once, so that the files put
// in place are still in place after a crash that follows the completion line.
void displayFoldersPhase(RunState& state);

}  // namespace arealist
