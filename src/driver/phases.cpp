#include "driver/phases.h"

#include <cstddef>

#include "base/failures.h"
#include "input/input_files.h"
#include "output/display_files.h"

namespace arealist {

namespace {

// The row of the frame that shows the board's name.
constexpr int kBoardNameRow = 6;

}  // namespace

void setUpStorePhase(RunState& state) {
  state.store.storeControl(kStoreSetUp, state.StoreInUse, state.StoreBudget, state.Element,
                           state.ECode);
}

std::string locatePhase(RunState& state, const std::string& name) {
  // No display file ever takes the place of an input file.
  return locateKeptInputFile(state.services, state.platform.files, state.textFiles, name);
}

void boardConfigurationPhase(RunState& state) {
  BoardConfiguration& board = state;
  board = readBoardConfiguration(state.services, state.BoardFilePath, state.BoardFileHandle);
  // The name is shown before its highest conference is checked, in the colour in force:
  // the active pair of this phase.
  state.screen.terminal().moveToRow(kBoardNameRow);
  state.screen.StatusLine = state.BoardName;
  state.screen.printCentred();
  closeBoardConfiguration(state.services, state.BoardFilePath, board, state.BoardFileHandle);
}

void configurationFilePhase(RunState& state) {
  readConfigurationFile(state.textFiles, state.ConfigFilePath, state.Config);
}

void conferenceDescriptionsPhase(RunState& state) {
  state.ErrorContext = "ERROR reading CONFDESC.DAT";
  readConferenceDescriptions(state.services, state.store, state.DescriptionFilePath,
                             state.MaxConference, state.InputAccessMode);
}

void displayFilePhase(RunState& state) {
  const OutputSpec& file =
      state.Config.OutputSpecs.at(static_cast<std::size_t>(state.CurrentOutput));
  writeDisplayFile(file, state.Config, state.BoardName, state.MaxConference, state.store,
                   state.textFiles, state.services, state.displayMemory, state);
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
      state.ErrorContext = "ERROR writing " + failure.file()->dosName;
    }
    throw;
  }
}

}  // namespace arealist
