// The state of one run. The driver owns it; nothing is freed before the ending. It is
// made of narrow parts, and each Part is handed only the parts it reads or fills: the
// board reader fills the BoardConfiguration, the writer reads the Configuration and
// the ConferenceStore, and so on. The parts are base classes so that every
// field keeps its own name (state.BoardName, state.MaxConference, ...). The platform
// arrives as interfaces, so a whole run works against fakes in a test.
#pragma once

#include <cstdint>
#include <string>

#include "base/config_tables.h"
#include "console/screen.h"
#include "fileio/file_services.h"
#include "fileio/text_files.h"
#include "host/clock.h"
#include "host/keyboard.h"
#include "host/memory_pool.h"
#include "host/speaker.h"
#include "host/terminal.h"
#include "input/input_files.h"
#include "output/display_files.h"
#include "store/record_store.h"

namespace arealist {

class HostFileSystem;

// The host the run works on.
struct Platform {
  Terminal& terminal;
  Keyboard& keyboard;
  Clock& clock;
  Speaker& speaker;
  MemoryPool& memory;
  HostFileSystem& files;
};

// The three input files.
enum class InputFile { kConfiguration, kBoard, kDescriptions };

// The names by which the input files are opened, as their location gave them.
struct InputFilePaths {
  std::string ConfigFilePath;
  std::string BoardFilePath;
  std::string DescriptionFilePath;

  std::string& pathOf(InputFile file) { return this->*memberOf(file); }
  const std::string& pathOf(InputFile file) const { return this->*memberOf(file); }

 private:
  static std::string InputFilePaths::*memberOf(InputFile file) {
    switch (file) {
      case InputFile::kConfiguration:
        return &InputFilePaths::ConfigFilePath;
      case InputFile::kBoard:
        return &InputFilePaths::BoardFilePath;
      case InputFile::kDescriptions:
        break;
    }
    return &InputFilePaths::DescriptionFilePath;
  }
};

// The ConferenceStore's memory and set-up.
struct StoreSetUp {
  std::int32_t StoreBudget = 0;
  std::int16_t Element = kHighestElement;
  std::int16_t StoreInUse = 0;
};

// What the failure reports show: the work in progress, the rejected input, the
// number of an unexpected failure and the failing ECode.
struct FailureTexts {
  std::string ErrorContext;
  std::string FailureText;
  std::string BadLine;
  std::int16_t ErrorNumber = 0;
  std::int16_t ECode = 0;
};

// How the run is to end.
struct EndingState {
  // Unexpected failures are reported while this is set.
  bool RuntimeHandlerArmed = false;
  // A failure display is running: a further failure goes straight to the ending.
  bool Reporting = false;
  // A failure report was shown: the exit status is 1.
  bool FailureReported = false;
  // --quiet: a run that succeeds says nothing where no terminal shows its screen.
  bool Quiet = false;
  // What failed in the operator's terms, for standard error once the screen is handed
  // back (failure_reason.h); empty after a complete run.
  std::string FailureReason;
};

struct RunState : InputFilePaths, BoardConfiguration, StoreSetUp, FailureTexts, EndingState {
  explicit RunState(Platform platform)
      : platform(platform),
        screen(platform.terminal, platform.keyboard, platform.clock),
        store(platform.memory),
        services(platform.files),
        textFiles(platform.files) {
    // No display file ever takes the place of a header file.
    keepHeaderFilesUnwritten(textFiles);
  }

  Platform platform;
  Screen screen;
  RecordStore store;
  FileServices services;
  TextFiles textFiles;

  // The configuration tables, OutputCount and GroupCount.
  Configuration Config;
  // What the display files of the run share: the groups' orders and the header files.
  DisplayFileMemory displayMemory;

  // MAKEWILD.DAT while it is open; the ending closes it when a failure left it open.
  std::int16_t BoardFileHandle = 0;
  // The display file being written.
  std::int16_t CurrentOutput = 0;
  // The display files put in place so far: the first OutputsInPlace of them. Those
  // written after them wait, finished, until they are put in place.
  std::int16_t OutputsInPlace = 0;
};

}  // namespace arealist
