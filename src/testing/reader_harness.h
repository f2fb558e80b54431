// The parts of the input room's tests, each reader called directly: an in-memory host
// whose drive C is /bbs with the working directory C:\WC30 (a fault-injecting file
// system in front of it), the file services and text files on it, and the
// ConferenceStore set up with a budget of the test's. The Wildcat files go in with
// the board fixture. `failureOf` runs a reader and tells what its failure would make
// the run report.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/failures.h"
#include "fileio/file_services.h"
#include "fileio/text_files.h"
#include "input/input_files.h"
#include "store/record_store.h"
#include "testing/board_fixture.h"
#include "testing/drive_bound_host.h"
#include "testing/fake_host_files.h"
#include "testing/fakes.h"
#include "testing/fault_injecting_file_system.h"

namespace arealist::testing {

inline constexpr const char* kBoardDirectory = "/bbs/WC30";

// MAKEWILD.DAT and CONFDESC.DAT of the board fixture, put into `directory` of `files`.
inline void addBoardFile(FakeFileSystem& files, const std::string& directory,
                         const fixture::BoardConfigFile& board, std::uint32_t mode = 0644) {
  files.addFile(directory + "/MAKEWILD.DAT", fixture::boardConfigBytes(board), mode);
}
inline void addDescriptionFile(FakeFileSystem& files, const std::string& directory,
                               const fixture::ConferenceDescFile& descriptions,
                               std::uint32_t mode = 0644) {
  files.addFile(directory + "/CONFDESC.DAT", fixture::conferenceDescBytes(descriptions), mode);
}

// The lengths of the board's name that the reader takes, and the name it takes of a
// name of 31 characters with each of them in its length byte.
struct BoardNameLength {
  std::uint8_t length;
  std::string expected;
};
inline std::vector<BoardNameLength> boardNameLengths(const std::string& thirtyOne) {
  return {
      {0, ""},
      {25, thirtyOne.substr(0, 25)},
      {26, thirtyOne.substr(0, 26)},
      {30, thirtyOne.substr(0, 30)},
      {31, ""},
  };
}

// What the run's report takes from a reader's failure: the ECode of a failing file or
// store operation, the FailureText and BadLine of rejected input, the ErrorNumber of
// an unexpected failure.
struct ReaderFailure {
  std::int16_t ECode = 0;
  std::string FailureText;
  std::string BadLine;
  std::int16_t ErrorNumber = 0;
};

// The file services, text files and record store of a reader on `host`.
struct ReaderParts {
  explicit ReaderParts(HostFileSystem& host, std::int32_t storeBudget)
      : services(host), textFiles(host) {
    memory.systemBytes = 1 << 20;
    std::int32_t budget = storeBudget;
    std::int16_t eCode = 0;
    store.storeControl(kStoreSetUp, kConferenceStore, budget, kHighestElement, eCode);
  }

  // Calls `read`: nullopt when it returned, else what its failure carries. The files
  // it left open are then closed, as the run's ending closes them.
  std::optional<ReaderFailure> failureOf(const std::function<void()>& read) {
    std::optional<ReaderFailure> failure;
    try {
      read();
    } catch (const ServiceFailure& service) {
      failure = ReaderFailure{service.eCode(), {}, {}, 0};
    } catch (const FatalInputFailure& input) {
      failure = ReaderFailure{0, input.failureText(), input.badLine(), 0};
    } catch (const UnexpectedFailure& unexpected) {
      failure = ReaderFailure{0, {}, {}, unexpected.errorNumber()};
    }
    if (failure) {
      textFiles.closeAll();
      services.closeAll();
    }
    return failure;
  }

  // The text of element `element` of the ConferenceStore, as long as the store says.
  std::string element(std::int16_t element) {
    std::string buffer(40, ' ');
    std::int16_t length = 0;
    std::int16_t eCode = 0;
    store.storeGet(length, kConferenceStore, element, buffer, eCode);
    return eCode == 0 ? buffer.substr(0, static_cast<std::size_t>(length)) : "<ECode>";
  }

  FakeMemoryPool memory;
  RecordStore store{memory};
  FileServices services;
  TextFiles textFiles;
};

// The readers on the in-memory board.
struct ReaderRun {
  explicit ReaderRun(std::int32_t storeBudget = 200000) : parts(faults, storeBudget) {
    files.setEnvironment("AREALIST_DRIVE_C", "/bbs");
    files.addDirectory(kBoardDirectory);
    files.setWorkingDirectory(kBoardDirectory);
  }

  void addBoardFile(const fixture::BoardConfigFile& board, std::uint32_t mode = 0644) {
    testing::addBoardFile(files, kBoardDirectory, board, mode);
  }
  void addDescriptionFile(const fixture::ConferenceDescFile& descriptions,
                          std::uint32_t mode = 0644) {
    testing::addDescriptionFile(files, kBoardDirectory, descriptions, mode);
  }

  // MAKEWILD.DAT read into `board` and closed again, as the board reader's two steps
  // do it.
  std::optional<ReaderFailure> readBoard() {
    return parts.failureOf([&] {
      board = readBoardConfiguration(parts.services, "MAKEWILD.DAT", boardFileHandle);
      closeBoardConfiguration(parts.services, "MAKEWILD.DAT", board, boardFileHandle);
    });
  }
  // CONFDESC.DAT read into the ConferenceStore, records 0 to `maxConference`.
  std::optional<ReaderFailure> readDescriptions(std::int16_t maxConference) {
    return parts.failureOf([&] {
      readConferenceDescriptions(parts.services, parts.store, "CONFDESC.DAT", maxConference, 66);
    });
  }

  std::string element(std::int16_t element) { return parts.element(element); }

  FakeFileSystem files;
  FaultInjectingFileSystem faults{files};
  ReaderParts parts;
  BoardConfiguration board;
  std::int16_t boardFileHandle = 0;
};

// The readers on the real host, drive C a scratch directory.
struct RealHostReader {
  fixture::ScratchDirectory driveC{"arealist-reader"};
  DriveBoundHost files{driveC.path().string()};
  ReaderParts parts{files, 200000};
};

}  // namespace arealist::testing
