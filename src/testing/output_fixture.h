// A run state for the output tests: fakes of the whole platform, the ConferenceStore
// set up as the driver sets it up, and helpers to name conferences, describe groups
// and display files, write one and read back what landed on the (fake) disk.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "base/conference_line.h"
#include "driver/phases.h"
#include "driver/run_state.h"
#include "host/grid_terminal.h"
#include "output/display_files.h"
#include "output/group_selection.h"
#include "testing/fake_console.h"
#include "testing/fake_host_files.h"
#include "testing/fakes.h"
#include "testing/fault_injecting_file_system.h"

namespace arealist::testing {

// The directory that C:\BBS resolves to, and the working directory of the run.
inline constexpr const char* kOutputBoardDirectory = "/BBS";

struct OutputRun : FakeConsole {
  OutputRun() {
    files.addDirectory(kOutputBoardDirectory);
    files.setWorkingDirectory(kOutputBoardDirectory);
    // As at start-up: all of the pool but 65,536 bytes goes to the store.
    state.StoreBudget = memory.poolBytes() - 65536;
    memory.shrinkPool(state.StoreBudget + 16);
    state.store.storeControl(kStoreSetUp, kConferenceStore, state.StoreBudget, state.Element,
                             state.ECode);
    state.StoreInUse = kConferenceStore;
    state.MaxConference = 1000;
  }

  // Puts the ConferenceLine of conference `number` in place, as the reader does.
  void name(int number, const std::string& conferenceName) {
    state.store.storePut(kConferenceStore,
                         static_cast<std::int16_t>(number + kConferenceElementBase),
                         formConferenceLine(conferenceName, number), state.ECode);
  }

  // Adds a group holding `conferences`; returns its index.
  int group(const std::string& title, std::initializer_list<int> conferences, bool sorted = false,
            const std::string& letter = {}) {
    std::vector<int> list(conferences);
    return groupOf(title, list, sorted, letter);
  }
  int groupOf(const std::string& title, const std::vector<int>& conferences, bool sorted = false,
              const std::string& letter = {}) {
    int g = ++state.Config.GroupCount;
    GroupSpec& settings = state.Config.GroupSpecs[static_cast<std::size_t>(g)];
    settings.title = title;
    settings.sortFlag = sorted ? kTrue : kFalse;
    settings.headerLetter = letter;
    for (int n : conferences) {
      state.Config.Includes(n, g) = kTrue;
    }
    return g;
  }

  // Adds a display file at DOS path `path` (upper case, as the configuration gives
  // it) with `options`; returns its index.
  int output(const std::string& path, const std::string& options) {
    int o = ++state.Config.OutputCount;
    state.Config.OutputSpecs[static_cast<std::size_t>(o)] = {path, options};
    return o;
  }

  // Writes display file `o` and puts it in place, as the driver does with the last
  // display file of a run.
  void write(int o) {
    state.CurrentOutput = static_cast<std::int16_t>(o);
    state.ErrorContext =
        "ERROR writing " + state.Config.OutputSpecs[static_cast<std::size_t>(o)].path;
    displayFilePhase(state);
    displayInPlacePhase(state);
  }

  // Selects the lines of group CurrentGroup into `selection`, setting SelectionCount,
  // as the writer does.
  void select(GroupSelection& selection) {
    state.SelectionCount =
        selectGroupLines(state.Config, state.CurrentGroup, state.MaxConference, selection);
  }

  // Writes a display file with `options` at C:\BBS\<file> and returns its bytes.
  std::string writeFile(const std::string& file, const std::string& options) {
    write(output("C:\\BBS\\" + file, options));
    return disk(file);
  }

  // The bytes of a file of the board directory; empty when it does not exist.
  std::string disk(const std::string& file) const {
    return files.contents(std::string(kOutputBoardDirectory) + "/" + file).value_or("");
  }

  testing::FakeFileSystem files;
  testing::FaultInjectingFileSystem faults{files};
  RunState state{platformOn(faults)};
};

// Splits a file into its CR LF lines; a file that does not end in CR LF gives a last
// line that says so.
inline std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back("<no line end>" + bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace arealist::testing
