// A run state on fakes for the readers' tests: a 24-row grid screen, an in-memory host
// whose drive C is /bbs with the working directory C:\WC30, and the ConferenceStore
// set up as the driver sets it up. The Wildcat files go in with the board fixture.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "driver/phases.h"
#include "driver/run_state.h"
#include "host/grid_terminal.h"
#include "host/posix/host_files_posix.h"
#include "testing/board_fixture.h"
#include "testing/fake_console.h"
#include "testing/fake_host_files.h"
#include "testing/fakes.h"
#include "testing/fault_injecting_file_system.h"
#include "testing/phase_run.h"

namespace arealist::testing {

inline constexpr const char* kBoardDirectory = "/bbs/WC30";

// The POSIX host with drive C bound to a directory of the test's own, whatever the
// process's environment says.
class DriveBoundHost : public PosixFileSystem {
 public:
  explicit DriveBoundHost(std::string driveC) : driveC_(std::move(driveC)) {}
  std::optional<std::string> environment(const std::string& name) override {
    if (name == "AREALIST_DRIVE_C") {
      return driveC_;
    }
    return PosixFileSystem::environment(name);
  }

 private:
  std::string driveC_;
};

// A run state on the real host, drive C a scratch directory, the store set up.
struct RealHostRun : FakeConsole {
  RealHostRun() {
    memory.systemBytes = 1 << 20;
    std::int32_t budget = 200000;
    state.store.storeControl(kStoreSetUp, kConferenceStore, budget, kHighestElement, state.ECode);
  }
  testing::fixture::ScratchDirectory driveC{"arealist-reader"};
  DriveBoundHost files{driveC.path().string()};
  RunState state{platformOn(files)};
};

struct ReaderRun : FakeConsole {
  explicit ReaderRun(std::int32_t storeBudget = 200000) {
    files.setEnvironment("AREALIST_DRIVE_C", "/bbs");
    files.addDirectory(kBoardDirectory);
    files.setWorkingDirectory(kBoardDirectory);
    state.BoardFilePath = "MAKEWILD.DAT";
    state.DescriptionFilePath = "CONFDESC.DAT";
    memory.systemBytes = 1 << 20;
    std::int32_t budget = storeBudget;
    state.store.storeControl(kStoreSetUp, kConferenceStore, budget, kHighestElement, state.ECode);
    // Not marked in use, so that the ending keeps the lines for the test to read.
    state.StoreInUse = 0;
    state.StoreBudget = budget;
  }

  void addBoardFile(const testing::fixture::BoardConfigFile& board, std::uint32_t mode = 0644) {
    files.addFile(std::string(kBoardDirectory) + "/MAKEWILD.DAT",
                  testing::fixture::boardConfigBytes(board), mode);
  }
  void addDescriptionFile(const testing::fixture::ConferenceDescFile& descriptions,
                          std::uint32_t mode = 0644) {
    files.addFile(std::string(kBoardDirectory) + "/CONFDESC.DAT",
                  testing::fixture::conferenceDescBytes(descriptions), mode);
  }

  // Runs `phase` as the driver runs it: nullopt when it returned, else the exit
  // status the run ended with.
  std::optional<int> run(const std::function<void(RunState&)>& phase) {
    return runPhaseOn(state, phase);
  }

  // Runs the reading phase of `file` as the driver runs it.
  std::optional<int> read(InputFile file) {
    return run([file](RunState& s) { runReadingPhase(s, readingPhaseOf(file)); });
  }

  // The text of element `element` of the ConferenceStore, as long as the store says.
  std::string element(std::int16_t element) {
    std::string buffer(40, ' ');
    std::int16_t length = 0;
    std::int16_t eCode = 0;
    state.store.storeGet(length, kConferenceStore, element, buffer, eCode);
    return eCode == 0 ? buffer.substr(0, static_cast<std::size_t>(length)) : "<ECode>";
  }

  FakeFileSystem files;
  FaultInjectingFileSystem faults{files};
  RunState state{platformOn(faults)};
};

}  // namespace arealist::testing
