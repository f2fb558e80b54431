// The phases of a run, each run as the driver runs it, for the driver's tests of its
// phases and for fuzz targets: a failure the phase throws is reported and ends the
// run, whose exit status comes back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "driver/driver.h"
#include "driver/ending.h"
#include "driver/phases.h"
#include "driver/run_state.h"
#include "testing/board_fixture.h"
#include "testing/fake_console.h"
#include "testing/fake_host_files.h"
#include "testing/fault_injecting_file_system.h"
#include "testing/reader_harness.h"

namespace arealist::testing {

// Runs `phase` on `state`: nothing when it returned, else the exit status of the
// ending that its failure led to.
inline std::optional<int> runPhaseOn(RunState& state, const std::function<void(RunState&)>& phase) {
  if (runReportingFailures(state, [&] { phase(state); })) {
    return std::nullopt;
  }
  return endProgram(state);
}

// A run state on fakes: a 24-row grid screen, an in-memory host whose drive C is /bbs
// with the working directory C:\WC30 (through a fault-injecting file system), the
// input files found there by their bare names and the ConferenceStore set up with
// `storeBudget` bytes. The Wildcat files go in with the board fixture.
struct PhaseRun : FakeConsole {
  static constexpr const char* kBoardDirectory = "/bbs/WC30";

  explicit PhaseRun(std::int32_t storeBudget = 200000) {
    files.setEnvironment("AREALIST_DRIVE_C", "/bbs");
    files.addDirectory(kBoardDirectory);
    files.setWorkingDirectory(kBoardDirectory);
    state.ConfigFilePath = "AREALIST.CFG";
    state.BoardFilePath = "MAKEWILD.DAT";
    state.DescriptionFilePath = "CONFDESC.DAT";
    memory.systemBytes = 1 << 20;
    std::int32_t budget = storeBudget;
    state.store.storeControl(kStoreSetUp, kConferenceStore, budget, kHighestElement, state.ECode);
    // Not marked in use, so that the ending keeps the lines for the test to read.
    state.StoreInUse = 0;
    state.StoreBudget = budget;
  }

  void addBoardFile(const fixture::BoardConfigFile& board, std::uint32_t mode = 0644) {
    testing::addBoardFile(files, kBoardDirectory, board, mode);
  }
  void addDescriptionFile(const fixture::ConferenceDescFile& descriptions,
                          std::uint32_t mode = 0644) {
    testing::addDescriptionFile(files, kBoardDirectory, descriptions, mode);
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

  // Writes display file `o` and puts it in place, as the run does with its last one.
  void write(int o) {
    state.CurrentOutput = static_cast<std::int16_t>(o);
    runWritingPhase(state, Phases{});
    displayInPlacePhase(state);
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
