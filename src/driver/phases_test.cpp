// The real phases of a run on fakes, as the driver runs them: what each shows on the
// screen, the work in progress it runs in, and how its failures end the run. What the
// Parts themselves read and write is tested in their own rooms.
#include "driver/phases.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/output_fixture.h"
#include "testing/phase_run.h"

namespace arealist {
namespace {

using testing::FileCall;
using testing::PhaseRun;
using testing::fixture::BoardConfigFile;
using testing::fixture::ConferenceDescFile;

// The name as printCentred shows it on row 6: from column 40 - floor(length / 2).
std::string centredName(PhaseRun& run, std::size_t length) {
  const int first = 40 - static_cast<int>(length / 2);
  return length == 0 ? std::string()
                     : run.terminal.rowText(6, first, first + static_cast<int>(length) - 1);
}

// Line `row` of the screen's plain rendering.
std::string plainRow(PhaseRun& run, int row) {
  std::istringstream lines(run.terminal.renderPlain());
  std::string line;
  for (int i = 0; i < row && std::getline(lines, line); ++i) {
  }
  return line;
}

TEST(ReadingPhases, EachRunsInItsOwnContext) {
  PhaseRun run;
  run.addBoardFile(BoardConfigFile("Board", 4));
  run.files.addFile(std::string(PhaseRun::kBoardDirectory) + "/AREALIST.CFG",
                    "GROUP=All /INCLUDE=0-4\r\n");
  run.addDescriptionFile(ConferenceDescFile::numbered(5));
  for (const ReadingPhase& phase : kReadingPhases) {
    run.state.ErrorContext = "ERROR locating CONFDESC.DAT";
    EXPECT_EQ(run.read(phase.file), std::nullopt) << phase.label;
    EXPECT_EQ(run.state.ErrorContext, phase.errorContext);
  }
  EXPECT_EQ(run.element(1004), "Conference 0004           - # 004");
}

TEST(BoardConfigurationPhase, ShowsNamesUpToThirtyCentredOnRow6) {
  const std::string thirtyOne = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234";
  for (const testing::BoardNameLength& c : testing::boardNameLengths(thirtyOne)) {
    PhaseRun run;
    BoardConfigFile board(thirtyOne, 5);
    board.nameLength = c.length;
    run.addBoardFile(board);
    ASSERT_EQ(run.read(InputFile::kBoard), std::nullopt) << "length " << int{c.length};
    EXPECT_EQ(run.state.BoardName, c.expected) << "length " << int{c.length};
    EXPECT_EQ(centredName(run, c.expected.size()), c.expected) << "length " << int{c.length};
    if (c.expected.empty()) {
      EXPECT_EQ(run.terminal.rowText(6), std::string(80, ' ')) << "length " << int{c.length};
    }
  }
}

TEST(BoardConfigurationPhase, ShowsTheNameInTheColourInForce) {
  PhaseRun run;
  run.addBoardFile(BoardConfigFile("Colours", 1));
  run.terminal.setColour(14, 1);
  run.terminal.moveTo(8, 5);
  ASSERT_EQ(run.read(InputFile::kBoard), std::nullopt);
  EXPECT_EQ(centredName(run, 7), "Colours");
  const Cell& first = run.terminal.cell(6, 37);
  EXPECT_EQ(first.foreground, 14);
  EXPECT_EQ(first.background, 1);
  EXPECT_EQ(run.terminal.foreground(), 14);
  EXPECT_EQ(run.terminal.background(), 1);
}

TEST(BoardConfigurationPhase, TheNameIsShownBeforeTheHighestConferenceIsChecked) {
  struct Case {
    std::uint16_t stored;
    bool usable;
  };
  const Case cases[] = {{0, false}, {1, true}, {1000, true}, {1001, false}, {65535, false}};
  for (const Case& c : cases) {
    PhaseRun run;
    run.addBoardFile(BoardConfigFile("Board", c.stored));
    std::optional<int> ended = run.read(InputFile::kBoard);
    if (c.usable) {
      EXPECT_EQ(ended, std::nullopt) << "stored " << c.stored;
      EXPECT_EQ(run.state.BoardFileHandle, 0);
    } else {
      EXPECT_EQ(ended, 1) << "stored " << c.stored;
      EXPECT_EQ(run.state.FailureText, "Unable to determine maximum conference number.");
      // The reader left the file open; the ending closed it.
      EXPECT_NE(run.state.BoardFileHandle, 0) << "stored " << c.stored;
      EXPECT_EQ(run.files.openHandles(), 0) << "stored " << c.stored;
    }
    // The name is on row 6 either way. (The plain rendering keeps the rows in place
    // after the ending.)
    EXPECT_EQ(plainRow(run, 6), std::string(37, ' ') + "Board") << "stored " << c.stored;
  }
}

TEST(ConferenceDescriptionsPhase, AFailingServiceEndsTheRunInItsContext) {
  for (FileCall failing : {FileCall::kOpen, FileCall::kRead, FileCall::kClose}) {
    PhaseRun run;
    run.state.MaxConference = 120;
    run.state.InputAccessMode = 66;
    run.state.ErrorContext = "ERROR reading MAKEWILD.DAT";
    run.addDescriptionFile(ConferenceDescFile::numbered(121));
    run.faults.failOperation(failing, HostError::kIoError);
    EXPECT_EQ(run.read(InputFile::kDescriptions), 1);
    EXPECT_EQ(run.state.ECode, 287);
    EXPECT_EQ(run.state.ErrorContext, "ERROR reading CONFDESC.DAT");
  }
}

TEST(ConfigurationFilePhase, AFormatErrorShowsTheFatalReportWithTheLine) {
  PhaseRun run;
  run.files.addFile(
      std::string(PhaseRun::kBoardDirectory) + "/AREALIST.CFG",
      "OUTFILE=C:\\A.BBS\r\nGROUP=Files /SORT /INCLUDE=1,2000-3\r\nGROUP=B /INCLUDE=4\r\n");
  ASSERT_EQ(run.read(InputFile::kConfiguration), 1);
  EXPECT_EQ(run.state.FailureText, "AREALIST.CFG contains a format error - check documentation");
  EXPECT_EQ(run.state.BadLine, "GROUP=Files  ");
  // The report as the screen shows it (its rows are those of the fatal report).
  const std::string screen = run.terminal.renderPlain();
  EXPECT_NE(screen.find("ERROR! AREALIST.CFG contains a format error - check documentation"),
            std::string::npos);
  EXPECT_NE(screen.find("BAD LINE: GROUP=Files\n"), std::string::npos);
  EXPECT_EQ(run.state.ErrorContext, "ERROR reading AREALIST.CFG");
  EXPECT_EQ(run.files.openHandles(), 0);
}

TEST(LocatePhase, AMissingFileShowsItsMessage) {
  PhaseRun run;
  run.state.BadLine = "left over";
  EXPECT_EQ(run.run([](RunState& s) { locatePhase(s, "CONFDESC.DAT"); }), 1);
  EXPECT_EQ(run.state.FailureText, "CONFDESC.DAT not found.  Is it in the DOS PATH?");
  EXPECT_EQ(run.state.BadLine, "");
  EXPECT_NE(run.terminal.renderPlain().find("CONFDESC.DAT not found.  Is it in the DOS PATH?"),
            std::string::npos);
}

std::string trimmedRow(const PhaseRun& run, int row) {
  std::string text = run.terminal.rowText(row);
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    return "";
  }
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

const char* const kOldList = "the old list\r\n";

// The board of the worked example with the operator's top header beside the old
// display file C:\WC30\LIST.TXT; returns the display file's index.
int prepareHeaderBoard(PhaseRun& run) {
  testing::workedExampleBoard(run.state.Config, run.state.store, run.state.BoardName,
                              run.state.MaxConference);
  run.files.addFile("/bbs/WC30/AREALIST.TOP", "Our own header\r\n");
  run.files.addFile("/bbs/WC30/LIST.TXT", kOldList, 0640);
  return testing::addOutput(run.state.Config, "C:\\WC30\\LIST.TXT", "");
}

// Which directory listing of the write is the search for the top header: the first
// after the new file is opened, in a clean run.
long topHeaderSearchListing() {
  PhaseRun clean;
  clean.write(prepareHeaderBoard(clean));
  EXPECT_NE(clean.files.contents("/bbs/WC30/LIST.TXT")->find("Our own header"), std::string::npos);
  return testing::headerSearchListing(clean.faults, PhaseRun::kBoardDirectory);
}

// A directory that cannot be listed while a header file is looked for: whether the
// operator's header is there is unknown, so the display file is not written without
// it. The run ends through the failure report with the number of the host error, and
// the old file stays as it was.
TEST(DisplayFilePhase, AHeaderSearchThatCannotListTheDirectoryEndsInTheReport) {
  const long headerSearch = topHeaderSearchListing();
  ASSERT_GT(headerSearch, 0);
  const std::vector<std::string> traceback = {
      ">>PLEASE WRITE DOWN THE ERROR INFORMATION<<",
      "Program will terminate in 5 seconds - or strike any key"};
  struct Case {
    const char* label;
    HostError error;  // failing the header search's listing; kNone: the directory may not be read
    std::vector<std::string> rows;  // rows 21 to 23
  };
  const Case cases[] = {
      {"too many open files",
       HostError::kTooManyOpenFiles,
       {"++ TRACEBACK: 67", traceback[0], traceback[1]}},
      {"I/O error", HostError::kIoError, {"++ TRACEBACK: 57", traceback[0], traceback[1]}},
      {"access denied",
       HostError::kAccessDenied,
       {"", "DOS REFUSES ACCESS TO TARGET FILE - CHECK DIRECTORY",
        "Program will terminate in 15 seconds - or strike any key"}},
      {"mode 0311",
       HostError::kNone,
       {"", "DOS REFUSES ACCESS TO TARGET FILE - CHECK DIRECTORY",
        "Program will terminate in 15 seconds - or strike any key"}},
  };
  for (const Case& c : cases) {
    PhaseRun run;
    int o = prepareHeaderBoard(run);
    if (c.error != HostError::kNone) {
      run.faults.failOperation(FileCall::kListDirectory, c.error, headerSearch);
    } else {
      run.files.addDirectory(PhaseRun::kBoardDirectory, 0311);
    }
    std::vector<std::string> before = run.files.allPaths();
    run.state.RuntimeHandlerArmed = true;
    EXPECT_EQ(run.run([&](RunState&) { run.write(o); }), 1) << c.label;
    EXPECT_EQ(trimmedRow(run, 20), "ERROR writing C:\\WC30\\LIST.TXT") << c.label;
    EXPECT_EQ(
        (std::vector<std::string>{trimmedRow(run, 21), trimmedRow(run, 22), trimmedRow(run, 23)}),
        c.rows)
        << c.label;
    EXPECT_EQ(run.speaker.tones.size(), 2u) << c.label;
    EXPECT_EQ(run.files.contents("/bbs/WC30/LIST.TXT"), kOldList) << c.label;
    EXPECT_EQ(run.files.info("/bbs/WC30/LIST.TXT")->mode, 0640u) << c.label;
    EXPECT_EQ(run.files.allPaths(), before) << c.label;
    EXPECT_EQ(run.files.openHandles(), 0) << c.label;
  }
}

// A store operation that fails while a display file is written ends the run through
// the error-code report, with exit status 1.
TEST(DisplayFilePhase, AFailingStoreOperationEndsTheRunWithTheECodeReport) {
  PhaseRun run(10272 + 256);
  for (int n = 0; n < 5; ++n) {
    testing::nameConference(run.state.store, n, "C" + std::to_string(n));
  }
  testing::addGroup(run.state.Config, "G", {0, 1, 2, 3, 4});
  run.state.MaxConference = 10;
  const int o = testing::addOutput(run.state.Config, "C:\\WC30\\LIST.TXT", "");
  EXPECT_EQ(run.run([&](RunState&) { run.write(o); }), 1);
  EXPECT_EQ(run.state.ECode, 10);
  EXPECT_EQ(trimmedRow(run, 22), "ECode error: 10, Element: 2000");
}

}  // namespace
}  // namespace arealist
