// The parts of the output room's tests, the writer and the selection called directly:
// an in-memory host (a fault-injecting file system in front of it) whose working
// directory C:\BBS the display files go to, the file services and text files on it,
// the ConferenceStore set up as the run's start-up sets it up, the configuration
// tables and what the display files of one run share; helpers to name conferences,
// describe groups and display files, write one and read back what landed on the disk.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/conference_line.h"
#include "base/config_tables.h"
#include "fileio/file_services.h"
#include "fileio/text_files.h"
#include "output/display_files.h"
#include "output/group_selection.h"
#include "store/record_store.h"
#include "testing/fake_host_files.h"
#include "testing/fakes.h"
#include "testing/fault_injecting_file_system.h"

namespace arealist::testing {

// The directory that C:\BBS resolves to, and the working directory of the run.
inline constexpr const char* kOutputBoardDirectory = "/BBS";

// Puts the ConferenceLine of conference `number` into the ConferenceStore of `store`,
// as the reader does.
inline void nameConference(RecordStore& store, int number, const std::string& conferenceName) {
  std::int16_t eCode = 0;
  store.storePut(kConferenceStore, static_cast<std::int16_t>(number + kConferenceElementBase),
                 formConferenceLine(conferenceName, number), eCode);
}

// Adds a group holding `conferences` to `config`; returns its index.
inline int addGroup(Configuration& config, const std::string& title,
                    const std::vector<int>& conferences, bool sorted = false,
                    const std::string& letter = {}) {
  int g = ++config.GroupCount;
  GroupSpec& settings = config.GroupSpecs[static_cast<std::size_t>(g)];
  settings.title = title;
  settings.sortFlag = sorted ? kTrue : kFalse;
  settings.headerLetter = letter;
  for (int n : conferences) {
    config.Includes(n, g) = kTrue;
  }
  return g;
}

// Adds a display file at DOS path `path` (upper case, as the configuration gives it)
// with `options` to `config`; returns its index.
inline int addOutput(Configuration& config, const std::string& path, const std::string& options) {
  int o = ++config.OutputCount;
  config.OutputSpecs[static_cast<std::size_t>(o)] = {path, options};
  return o;
}

// The board of the worked example: "Sample Board", its highest conference 10, groups
// "Local Areas" (0 Main Board, 1 Sysop Chat, 2 Programming) and "Echo Areas" (5
// Zoology, 7 Astronomy, sorted).
inline void workedExampleBoard(Configuration& config, RecordStore& store, std::string& boardName,
                               std::int16_t& maxConference) {
  boardName = "Sample Board";
  maxConference = 10;
  nameConference(store, 0, "Main Board");
  nameConference(store, 1, "Sysop Chat");
  nameConference(store, 2, "Programming");
  nameConference(store, 5, "Zoology");
  nameConference(store, 7, "Astronomy");
  addGroup(config, "Local Areas", {0, 1, 2});
  addGroup(config, "Echo Areas", {5, 7}, true);
}

// Which directory listing of a display file's writing, in the call log of `faults`,
// is the search for its top header: the first after the new file is begun, in
// `folder`. 0 when there is none.
inline long headerSearchListing(const FaultInjectingFileSystem& faults, const std::string& folder) {
  long listings = 0;
  bool begun = false;
  for (const FaultInjectingFileSystem::CallRecord& record : faults.callLog()) {
    begun = begun || record.call == FileCall::kBeginReplacement;
    if (record.call == FileCall::kListDirectory) {
      ++listings;
      if (begun) {
        return record.subject == folder ? listings : 0;
      }
    }
  }
  return 0;
}

struct OutputRun {
  OutputRun() {
    files.addDirectory(kOutputBoardDirectory);
    files.setWorkingDirectory(kOutputBoardDirectory);
    std::int32_t budget = 0;
    std::int16_t eCode = 0;
    if (setStoreMemoryAside(memory, budget)) {
      store.storeControl(kStoreSetUp, kConferenceStore, budget, kHighestElement, eCode);
    }
    keepHeaderFilesUnwritten(textFiles);
  }

  void name(int number, const std::string& conferenceName) {
    nameConference(store, number, conferenceName);
  }
  int group(const std::string& title, std::initializer_list<int> conferences, bool sorted = false,
            const std::string& letter = {}) {
    return addGroup(config, title, std::vector<int>(conferences), sorted, letter);
  }
  int groupOf(const std::string& title, const std::vector<int>& conferences, bool sorted = false,
              const std::string& letter = {}) {
    return addGroup(config, title, conferences, sorted, letter);
  }
  int output(const std::string& path, const std::string& options) {
    return addOutput(config, path, options);
  }

  // Writes display file `o` and puts it in place, as a run does with its last display
  // file.
  void write(int o) {
    writeDisplayFile(config.OutputSpecs.at(static_cast<std::size_t>(o)), config, boardName,
                     maxConference, store, textFiles, services, displayMemory);
    textFiles.commitFinished();
  }

  // Selects the lines of group `group` into `selection`, as the writer does; returns
  // SelectionCount.
  std::int16_t select(GroupSelection& selection, int group) {
    return selectGroupLines(config, static_cast<std::int16_t>(group), maxConference, selection);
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

  FakeFileSystem files;
  FaultInjectingFileSystem faults{files};
  FakeMemoryPool memory;
  RecordStore store{memory};
  FileServices services{faults};
  TextFiles textFiles{faults};
  Configuration config;
  std::string boardName;
  std::int16_t maxConference = 1000;
  DisplayFileMemory displayMemory;
  // For the tests' own store calls.
  std::int16_t eCode = 0;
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
