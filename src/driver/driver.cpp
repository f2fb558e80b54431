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

void showPhaseRow(RunState& state, std::int16_t row, ColourPair pair, const std::string& text) {
  Screen& screen = state.screen;
  screen.applyColour(pair.foreground, pair.background);
  screen.printCentred(row, text);
}

const std::string& outputPath(const RunState& state, std::int16_t file) {
  return state.Config.OutputSpecs.at(static_cast<std::size_t>(file)).path;
}

std::int16_t writingRow(std::int16_t file) {
  return static_cast<std::int16_t>(kFirstWritingRow + file);
}

// Shows the "Writing:" rows as they stood when the writing of display file `file`
// ended, before it was put in place: the rows of the files written after it blanked
// (in the colour of the cleared screen), its own row the last, in the active pair. A
// failure to show them is passed over, as any failure while a failure is shown.
void showWritingEndedAt(RunState& state, std::int16_t file) noexcept {
  try {
    if (state.CurrentOutput > file) {
      state.screen.applyColour(kFramePair.foreground, kFramePair.background);
      state.screen.blankRows(writingRow(static_cast<std::int16_t>(file + 1)),
                             writingRow(std::min(state.CurrentOutput, state.Config.OutputCount)));
    }
    showPhaseRow(state, writingRow(file), kActivePair, writingLabel(outputPath(state, file)));
  } catch (const std::exception&) {
  }
}

// Shows the phase's row, runs it, and repaints the row once it is done.
template <class Work>
void runPhase(RunState& state, std::int16_t row, const std::string& text, Work&& work) {
  showPhaseRow(state, row, kActivePair, text);
  work();
  showPhaseRow(state, row, kDonePair, text);
}

// Shows the start-up memory failure's line; the run then goes to the ending.
void setmemFailure(RunState& state) {
  Terminal& terminal = state.platform.terminal;
  state.FailureReported = true;
  state.FailureReason = "the memory pool did not give the conference store's memory back as asked";
  terminal.moveTo(kSetmemRow, kSetmemColumn);
  terminal.writeText("Unable to use Setmem");
  terminal.writeLineBreak();
}

}  // namespace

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

void runWritingPhase(RunState& state, const Phases& phases) {
  const std::string& path = outputPath(state, state.CurrentOutput);
  state.ErrorContext = writingContext(path);
  runPhase(state, writingRow(state.CurrentOutput), writingLabel(path),
           [&] { phases.writeDisplayFile(state); });
}

void putWrittenFilesInPlace(RunState& state, const Phases& phases) {
  while (state.textFiles.finishedOutputs() > 0) {
    const std::int16_t file = static_cast<std::int16_t>(state.OutputsInPlace + 1);
    std::string context = std::move(state.ErrorContext);
    state.ErrorContext = writingContext(outputPath(state, file));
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
  for (const InputFileName& input : kInputFiles) {
    state.ErrorContext = locatingContext(input.name);
    state.pathOf(input.file) = phases.locateInputFile(state, input.name);
  }

  ReadingParts parts = readingPartsOf(state);
  for (const ReadingPhase& phase : kReadingPhases) {
    runPhase(state, phase.row, phase.label, [&] {
      state.ErrorContext = phase.errorContext;
      phases.readInputFile(phase, parts);
    });
  }

  for (state.CurrentOutput = 1; state.CurrentOutput <= state.Config.OutputCount;
       ++state.CurrentOutput) {
    runWritingPhase(state, phases);
  }
  // Each file's bytes have been on their way to the disk while the files after it
  // were written; they are all put in place now, the first first.
  putWrittenFilesInPlace(state, phases);
  // The renames reach the disk before the run says the files are complete. A failure
  // here is reported in the context of the last display file.
  phases.flushDisplayFolders(state);

  showPhaseRow(
      state, static_cast<std::int16_t>(kCompletionRow + state.Config.OutputCount), kActivePair,
      state.Config.OutputCount == 1 ? "Output file is complete" : "Output files are complete");
}

}  // namespace arealist
