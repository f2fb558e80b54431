/*
 * Each step here is a thin call into the input, output or store code, with its arguments picked
 * out of RunState. A reading phase goes through runReadingPhase, which bundles references to the
 * run's state into a ReadingParts and calls the work by function pointer, so what is read lands
 * directly in that state. Later steps rely on it: the descriptions need the board's values, and a
 * display file needs the configuration and the store.
 */
#include "driver/phases.h"

#include <cstddef>

#include "base/failures.h"
#include "input/input_files.h"
#include "output/display_files.h"

namespace arealist {

std::string locatingContext(const std::string& name) {
  return "ERROR locating " + name;
}

std::string writingLabel(const std::string& path) {
  return "Writing: " + path;
}

std::string writingContext(const std::string& path) {
  return "ERROR writing " + path;
}

void readBoardPhase(ReadingParts& parts) {
  const std::string& path = parts.paths.BoardFilePath;
  parts.board = readBoardConfiguration(parts.services, path, parts.boardFileHandle);
  // An empty std::function tests false here; calling it would throw std::bad_function_call.
  if (parts.showBoardName) {
    parts.showBoardName(parts.board.BoardName);
  }
  closeBoardConfiguration(parts.services, path, parts.board, parts.boardFileHandle);
}

void readConfigurationPhase(ReadingParts& parts) {
  readConfigurationFile(parts.textFiles, parts.paths.ConfigFilePath, parts.config, parts.trace);
}

// Needs readBoardPhase to have run first, since MaxConference and InputAccessMode come from
// parts.board.
void readDescriptionsPhase(ReadingParts& parts) {
  readConferenceDescriptions(parts.services, parts.store, parts.paths.DescriptionFilePath,
                             parts.board.MaxConference, parts.board.InputAccessMode);
}

const ReadingPhase& readingPhaseOf(InputFile file) {
  for (const ReadingPhase& phase : kReadingPhases) {
    if (phase.file == file) {
      return phase;
    }
  }
  throw UnexpectedFailure(kErrorMisuse, "no reading phase of that file");
}

// The initialisers follow the field order of ReadingParts. The state is passed twice, first as the
// paths and then as the board, and the lambda refers to it too, so the result must not outlive it.
ReadingParts readingPartsOf(RunState& state) {
  return ReadingParts{
      state.services,
      state.textFiles,
      state.store,
      state,
      state,
      state.BoardFileHandle,
      state.Config,
      nullptr,
      [&state](const std::string& boardName) {
        // In the colour in force: the active pair of the phase.
        state.screen.printCentred(kBoardNameRow, boardName);
      },
  };
}

void runReadingPhase(RunState& state, const ReadingPhase& phase) {
  // Set before the work, so that a failure thrown from it finds this context in place.
  state.ErrorContext = phase.errorContext;
  ReadingParts parts = readingPartsOf(state);
  phase.work(parts);
}

void setUpStorePhase(RunState& state) {
  state.store.storeControl(kStoreSetUp, state.StoreInUse, state.StoreBudget, state.Element,
                           state.ECode);
}

std::string locatePhase(RunState& state, const std::string& name) {
  // No display file ever takes the place of an input file.
  return locateKeptInputFile(state.services, state.platform.files, state.textFiles, name);
}

void displayFilePhase(RunState& state) {
  // The checked at() throws std::out_of_range for a bad index; -1 would become a huge size_t and
  // be refused too.
  const OutputSpec& file =
      state.Config.OutputSpecs.at(static_cast<std::size_t>(state.CurrentOutput));
  writeDisplayFile(file, state.Config, state.BoardName, state.MaxConference, state.store,
                   state.textFiles, state.services, state.displayMemory);
}

void displayInPlacePhase(RunState& state) {
  state.textFiles.commitFinished();
}

void displayFoldersPhase(RunState& state) {
  try {
    state.textFiles.flushFolders();
  } catch (const UnexpectedFailure& failure) {
    // A folder that cannot be flushed is reported in the context of a display file
    // put in place in it.
    if (failure.file().has_value()) {
      state.ErrorContext = writingContext(failure.file()->dosName);
    }
    // Rethrows the same exception; when it names no file, ErrorContext stays as it was.
    throw;
  }
}

}  // namespace arealist
