#include "driver/driver.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "base/failures.h"
#include "driver/ending.h"

namespace arealist {

namespace {

// All but this much of the free pool goes to the store.
constexpr std::int32_t kProgramReserve = 65536;
// The pool gives back this much more than the budget.
constexpr std::int32_t kShrinkExtra = 16;

constexpr std::int16_t kBoardRow = 8;
constexpr std::int16_t kConfigRow = 9;
constexpr std::int16_t kDescriptionRow = 10;
constexpr std::int16_t kFirstOutputRow = 11;  // + CurrentOutput
constexpr std::int16_t kCompletionRow = 13;   // + OutputCount

// The colour pairs of a running phase and of a finished one.
constexpr std::int16_t kActiveForeground = 15;
constexpr std::int16_t kDoneForeground = 11;
// The colour the screen is cleared in.
constexpr std::int16_t kBlankForeground = 7;

void showPhaseRow(RunState& state, std::int16_t row, std::int16_t foreground,
                  const std::string& text) {
  Screen& screen = state.screen;
  screen.terminal().moveToRow(row);
  screen.applyColour(foreground, 0);
  screen.StatusLine = text;
  screen.printCentred();
}

const std::string& outputPath(const RunState& state, std::int16_t file) {
  return state.Config.OutputSpecs.at(static_cast<std::size_t>(file)).path;
}

std::int16_t writingRow(std::int16_t file) {
  return static_cast<std::int16_t>(kFirstOutputRow + file);
}

// Shows the "Writing:" rows as they stood when the writing of display file `file`
// ended, before it was put in place: the rows of the files written after it blanked
// (in the colour of the cleared screen), its own row the last, in the active pair. A
// failure to show them is passed over, as any failure while a failure is shown.
void showWritingEndedAt(RunState& state, std::int16_t file) noexcept {
  try {
    if (state.CurrentOutput > file) {
      state.screen.applyColour(kBlankForeground, 0);
      state.screen.blankRows(writingRow(static_cast<std::int16_t>(file + 1)),
                             writingRow(std::min(state.CurrentOutput, state.Config.OutputCount)));
    }
    showPhaseRow(state, writingRow(file), kActiveForeground, "Writing: " + outputPath(state, file));
  } catch (const std::exception&) {
  }
}

// Shows the phase's row, runs it, and repaints the row once it is done.
template <class Work>
void runPhase(RunState& state, std::int16_t row, const std::string& text, Work&& work) {
  showPhaseRow(state, row, kActiveForeground, text);
  work();
  showPhaseRow(state, row, kDoneForeground, text);
}

// Shows the start-up memory failure's line; the run then goes to the ending.
void setmemFailure(RunState& state) {
  Terminal& terminal = state.platform.terminal;
  state.FailureReported = true;
  state.FailureReason = "the memory pool did not give the conference store's memory back as asked";
  terminal.moveTo(22, 30);
  terminal.writeText("Unable to use Setmem");
  terminal.writeLineBreak();
}

}  // namespace

bool setStoreMemoryAside(MemoryPool& memory, std::int32_t& storeBudget) {
  const std::int32_t pool = memory.poolBytes();
  // A pool no larger than the program's own reserve leaves nothing for the store.
  if (pool <= kProgramReserve) {
    return false;
  }
  storeBudget = pool - kProgramReserve;
  const std::int32_t kept = memory.shrinkPool(storeBudget + kShrinkExtra);
  return kept == pool - storeBudget - kShrinkExtra;
}

int runProgram(Platform platform, const Phases& phases) {
  // On the heap, as everything large of a run: the stack may be small.
  auto state = std::make_unique<RunState>(platform);
  return runProgram(*state, phases);
}

int runProgram(RunState& state, const Phases& phases) {
  runReportingFailures(
      state, [&] { startUp(state, phases); }, [&] { settleDisplayFiles(state, phases); });
  return endProgram(state);
}

void putWrittenFilesInPlace(RunState& state, const Phases& phases) {
  while (state.textFiles.finishedOutputs() > 0) {
    const std::int16_t file = static_cast<std::int16_t>(state.OutputsInPlace + 1);
    std::string context = std::move(state.ErrorContext);
    state.ErrorContext = "ERROR writing " + outputPath(state, file);
    try {
      phases.putDisplayFileInPlace(state);
    } catch (const std::exception&) {
      showWritingEndedAt(state, file);
      throw;
    }
    state.ErrorContext = std::move(context);
    ++state.OutputsInPlace;
  }
}

void settleDisplayFiles(RunState& state, const Phases& phases) {
  state.textFiles.abandonUnfinished();
  // The folders of the files put in place are flushed by the report itself, whether or
  // not the files that wait could be put in place too.
  putWrittenFilesInPlace(state, phases);
}

void startUp(RunState& state, const Phases& phases) {
  // Emptied in place, without a second Configuration beside it.
  std::destroy_at(&state.Config);
  std::construct_at(&state.Config);

  if (!setStoreMemoryAside(state.platform.memory, state.StoreBudget)) {
    setmemFailure(state);
    return;
  }

  state.StoreInUse = kConferenceStore;
  phases.setUpStore(state);
  if (state.ECode > 0) {
    throw ServiceFailure(state.ECode, state.Element);
  }
  runPhases(state, phases);
}

void runPhases(RunState& state, const Phases& phases) {
  Screen& screen = state.screen;
  screen.BannerLines = {kBannerLine1, kBannerLine2, kBannerLine3};
  screen.setupScreen();

  // Armed before the input files are located: a folder that cannot be listed while
  // they are searched for is reported like any later unexpected failure.
  state.RuntimeHandlerArmed = true;
  auto locate = [&](const std::string& name) {
    state.ErrorContext = "ERROR locating " + name;
    return phases.locateInputFile(state, name);
  };
  state.ConfigFilePath = locate("AREALIST.CFG");
  state.BoardFilePath = locate("MAKEWILD.DAT");
  state.DescriptionFilePath = locate("CONFDESC.DAT");

  runPhase(state, kBoardRow, "Reading MAKEWILD.DAT info", [&] {
    state.ErrorContext = "ERROR reading MAKEWILD.DAT";
    phases.readBoardConfiguration(state);
  });
  runPhase(state, kConfigRow, "Reading AREALIST.CFG info", [&] {
    state.ErrorContext = "ERROR reading AREALIST.CFG";
    phases.readConfigurationFile(state);
  });
  runPhase(state, kDescriptionRow, "Reading CONFDESC.DAT info",
           [&] { phases.readConferenceDescriptions(state); });

  for (state.CurrentOutput = 1; state.CurrentOutput <= state.Config.OutputCount;
       ++state.CurrentOutput) {
    const std::string& path = outputPath(state, state.CurrentOutput);
    state.ErrorContext = "ERROR writing " + path;
    runPhase(state, writingRow(state.CurrentOutput), "Writing: " + path,
             [&] { phases.writeDisplayFile(state); });
  }
  // Each file's bytes have been on their way to the disk while the files after it
  // were written; they are all put in place now, the first first.
  putWrittenFilesInPlace(state, phases);
  // The renames reach the disk before the run says the files are complete. A failure
  // here is reported in the context of the last display file.
  phases.flushDisplayFolders(state);

  showPhaseRow(
      state, static_cast<std::int16_t>(kCompletionRow + state.Config.OutputCount),
      kActiveForeground,
      state.Config.OutputCount == 1 ? "Output file is complete" : "Output files are complete");
}

}  // namespace arealist
