// The state of one run. The driver owns it; every Part reads and fills the fields
// that are its own, and nothing is freed before the ending. The platform arrives as
// interfaces, so a whole run works against fakes in a test.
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

struct RunState {
  explicit RunState(Platform platform)
      : platform(platform),
        screen(platform.terminal, platform.keyboard, platform.clock),
        store(platform.memory),
        services(platform.files),
        textFiles(platform.files) {}

  Platform platform;
  Screen screen;
  RecordStore store;
  FileServices services;
  TextFiles textFiles;

  // The configuration tables, OutputCount and GroupCount.
  Configuration Config;

  std::string ConfigFilePath;
  std::string BoardFilePath;
  std::string DescriptionFilePath;

  std::string BoardName;
  std::int16_t MaxConference = 0;
  std::int16_t InputAccessMode = 0;
  std::int16_t BoardFileHandle = 0;

  std::int32_t StoreBudget = 0;
  std::int16_t Element = kHighestElement;
  std::int16_t StoreInUse = 0;
  std::int16_t ECode = 0;

  std::int16_t CurrentOutput = 0;
  std::int16_t CurrentGroup = 0;
  std::int16_t SelectionCount = 0;

  std::string ErrorContext;
  std::string FailureText;
  std::string BadLine;
  std::int16_t ErrorNumber = 0;

  // Unexpected failures go to reportRuntimeError while this is set.
  bool RuntimeHandlerArmed = false;
  // A failure display is running: a further failure goes straight to the ending.
  bool Reporting = false;
  // A failure report was shown: the exit status is 1.
  bool FailureReported = false;
};

}  // namespace arealist
