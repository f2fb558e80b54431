#include "driver/driver.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/failures.h"
#include "host/grid_terminal.h"
#include "testing/board_fixture.h"
#include "testing/fake_console.h"
#include "testing/fake_host_files.h"
#include "testing/fakes.h"
#include "testing/fault_injecting_file_system.h"
#include "testing/screen_rows.h"

namespace arealist {
namespace {

using TestFileSystem = testing::FakeFileSystem;
using testing::centred;
using testing::kBlank;

constexpr DisplayProbe kColour{24, kColourDisplayBit};

class CountingTerminal : public GridTerminal {
 public:
  using GridTerminal::GridTerminal;
  void finish() override {
    ++finishes;
    GridTerminal::finish();
  }
  int finishes = 0;
};

// A whole run against fakes: the phases only record what they were given and fill
// what the driver reads back (the output count and paths).
struct DriverFixture : testing::FakeConsoleOf<CountingTerminal> {
  explicit DriverFixture(DisplayProbe probe = kColour)
      : FakeConsoleOf(25, probe), state(platformOn(files)) {
    clock.step = 0.01;
    phases.setUpStore = [this](RunState& s) {
      setUpBudget = s.StoreBudget;
      setUpStore = s.StoreInUse;
      setUpElement = s.Element;
      s.ECode = 0;
    };
    phases.locateInputFile = [this](RunState&, const std::string& name) {
      located.push_back(name);
      return "C:\\BBS\\" + name;
    };
    phases.readBoardConfiguration = [this](RunState& s) {
      record(s, "board", 8);
      s.MaxConference = 10;
    };
    phases.readConfigurationFile = [this](RunState& s) {
      record(s, "config", 9);
      s.Config.OutputCount = outputs;
      for (std::int16_t i = 1; i <= outputs; ++i) {
        s.Config.OutputSpecs[static_cast<std::size_t>(i)].path =
            "C:\\BBS\\LIST" + std::to_string(i) + ".BBS";
      }
    };
    phases.readConferenceDescriptions = [this](RunState& s) {
      s.ErrorContext = "ERROR reading CONFDESC.DAT";
      record(s, "descriptions", 10);
    };
    phases.writeDisplayFile = [this](RunState& s) {
      record(s, "write " + std::to_string(s.CurrentOutput), 11 + s.CurrentOutput);
    };
  }

  // Notes the phase, the context in force and the colour of its row while it runs.
  void record(RunState& s, const std::string& phase, int row) {
    calls.push_back(phase);
    contexts.push_back(s.ErrorContext);
    armed.push_back(s.RuntimeHandlerArmed);
    activeCells.push_back(grid.cell(row, 40));
  }

  int run() { return runProgram(state, phases); }

  CountingTerminal& grid = terminal;
  TestFileSystem files;
  RunState state;
  Phases phases;

  std::int16_t outputs = 0;
  std::int32_t setUpBudget = -1;
  std::int16_t setUpStore = -1;
  std::int16_t setUpElement = -1;
  std::vector<std::string> located;
  std::vector<std::string> calls;
  std::vector<std::string> contexts;
  std::vector<bool> armed;
  std::vector<Cell> activeCells;
};

TEST(RunProgram, ACompleteRunShowsEveryPhaseAndEndsWithStatus0) {
  DriverFixture f;
  f.outputs = 1;
  EXPECT_EQ(f.run(), 0);

  EXPECT_EQ(f.grid.rowText(2, 13, 67), kBannerLine1);
  EXPECT_EQ(f.grid.rowText(3, 2, 78), centred(kBannerLine2));
  EXPECT_EQ(f.grid.rowText(4, 2, 78), centred(kBannerLine3));
  EXPECT_EQ(f.grid.cell(5, 1).character, 0xCC);
  EXPECT_EQ(f.grid.rowText(8, 2, 78), centred("Reading MAKEWILD.DAT info"));
  EXPECT_EQ(f.grid.rowText(9, 2, 78), centred("Reading AREALIST.CFG info"));
  EXPECT_EQ(f.grid.rowText(10, 2, 78), centred("Reading CONFDESC.DAT info"));
  // Each phase row is shown in the active pair while its phase runs and in the done
  // pair afterwards (15 on 0 and 11 on 0, on a colour display 14 on 1 and 11 on 1).
  for (int row : {8, 9, 10, 12}) {
    EXPECT_EQ(f.grid.cell(row, 40).foreground, 11) << "row " << row;
    EXPECT_EQ(f.grid.cell(row, 40).background, 1) << "row " << row;
  }
  for (const Cell& cell : f.activeCells) {
    EXPECT_EQ(cell.foreground, 14);
    EXPECT_EQ(cell.background, 1);
  }

  EXPECT_EQ(f.located, (std::vector<std::string>{"AREALIST.CFG", "MAKEWILD.DAT", "CONFDESC.DAT"}));
  EXPECT_EQ(f.state.ConfigFilePath, "C:\\BBS\\AREALIST.CFG");
  EXPECT_EQ(f.state.BoardFilePath, "C:\\BBS\\MAKEWILD.DAT");
  EXPECT_EQ(f.state.DescriptionFilePath, "C:\\BBS\\CONFDESC.DAT");
  EXPECT_EQ(f.calls, (std::vector<std::string>{"board", "config", "descriptions", "write 1"}));
  EXPECT_EQ(f.contexts, (std::vector<std::string>{
                            "ERROR reading MAKEWILD.DAT", "ERROR reading AREALIST.CFG",
                            "ERROR reading CONFDESC.DAT", "ERROR writing C:\\BBS\\LIST1.BBS"}));
  EXPECT_EQ(f.armed, (std::vector<bool>{true, true, true, true}));

  // The ending: the cursor below the frame, white on black, the handler off.
  EXPECT_EQ(f.grid.cursorRow(), 25);
  EXPECT_EQ(f.grid.cursorColumn(), 1);
  EXPECT_EQ(f.grid.foreground(), 7);
  EXPECT_EQ(f.grid.background(), 0);
  EXPECT_EQ(f.grid.finishes, 1);
  EXPECT_FALSE(f.state.RuntimeHandlerArmed);
  EXPECT_TRUE(f.speaker.tones.empty());
}

TEST(RunProgram, WritingRowsAndTheCompletionLineFollowTheOutputCount) {
  struct Case {
    std::int16_t outputs;
    int completionRow;
    std::string completion;
  };
  const Case cases[] = {
      {0, 13, "Output files are complete"},
      {1, 14, "Output file is complete"},
      {10, 23, "Output files are complete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.outputs) + " display files");
    DriverFixture f;
    f.outputs = c.outputs;
    EXPECT_EQ(f.run(), 0);
    for (int k = 1; k <= c.outputs; ++k) {
      EXPECT_EQ(f.grid.rowText(11 + k, 2, 78),
                centred("Writing: C:\\BBS\\LIST" + std::to_string(k) + ".BBS"))
          << "file " << k;
      EXPECT_EQ(f.contexts[static_cast<std::size_t>(2 + k)],
                "ERROR writing C:\\BBS\\LIST" + std::to_string(k) + ".BBS");
    }
    for (int row = 11 + c.outputs + 1; row < c.completionRow; ++row) {
      EXPECT_EQ(f.grid.rowText(row, 2, 78), kBlank) << "row " << row;
    }
    EXPECT_EQ(f.grid.rowText(11, 2, 78), kBlank);
    EXPECT_EQ(f.grid.rowText(c.completionRow, 2, 78), centred(c.completion));
    EXPECT_EQ(f.grid.cell(c.completionRow, 40).foreground, 14);
    for (int row = c.completionRow + 1; row <= 23; ++row) {
      EXPECT_EQ(f.grid.rowText(row, 2, 78), kBlank) << "row " << row;
    }
    EXPECT_EQ(f.calls.size(), static_cast<std::size_t>(3 + c.outputs));
  }
}

TEST(StartUp, SetsTheStoreBudgetAsideAndSetsTheStoreUp) {
  DriverFixture f;
  EXPECT_EQ(f.run(), 0);
  EXPECT_EQ(f.setUpBudget, 589824);
  EXPECT_EQ(f.setUpStore, 1);
  EXPECT_EQ(f.setUpElement, 2000);
  EXPECT_EQ(f.memory.pool, 65520);
}

TEST(StartUp, TheStoreIsReservedAtTheStartAndReleasedByTheEnding) {
  DriverFixture f;
  f.phases.setUpStore = Phases{}.setUpStore;
  EXPECT_EQ(f.run(), 0);
  EXPECT_EQ(f.memory.allocations, 1);
  EXPECT_EQ(f.memory.releases, 1);
  EXPECT_TRUE(f.memory.blocks.empty());
  // The store's accounting of the run's 589,824 bytes: an index area of 10,272 bytes,
  // eight full segments and one of 55,264 bytes.
  EXPECT_EQ(f.state.StoreBudget, 8 * 65525 + 55254);
}

TEST(StartUp, MemoryRefusedToTheStoreIsAServiceFailure) {
  DriverFixture f;
  f.phases.setUpStore = Phases{}.setUpStore;
  f.memory.refuseAllocation = true;
  EXPECT_EQ(f.run(), 1);
  EXPECT_EQ(f.grid.rowText(22, 2, 78), centred("ECode error: 1, Element: 2000"));
  EXPECT_EQ(f.grid.rowText(1), std::string(80, ' '));
  EXPECT_TRUE(f.located.empty());
}

TEST(StartUp, ASetmemFailureShowsOnlyItsLine) {
  struct Case {
    std::int32_t pool;
    std::int32_t shortfall;
  };
  // A pool that keeps back part of what it is asked to give, and pools that leave
  // nothing for the store.
  const Case cases[] = {{655360, 16}, {655360, -16}, {65536, 0}, {1000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("pool " + std::to_string(c.pool) + " shortfall " + std::to_string(c.shortfall));
    DriverFixture f;
    f.memory.pool = c.pool;
    f.memory.shrinkShortfall = c.shortfall;
    EXPECT_EQ(f.run(), 1);
    for (int row = 1; row <= 25; ++row) {
      const std::string expected =
          row == 22 ? std::string(29, ' ') + "Unable to use Setmem" + std::string(31, ' ')
                    : std::string(80, ' ');
      EXPECT_EQ(f.grid.rowText(row), expected) << "row " << row;
    }
    EXPECT_EQ(f.setUpStore, -1);
    EXPECT_EQ(f.state.StoreInUse, 0);
    EXPECT_EQ(f.memory.allocations, 0);
    EXPECT_EQ(f.memory.releases, 0);
    EXPECT_TRUE(f.located.empty());
    EXPECT_TRUE(f.speaker.tones.empty());
    EXPECT_EQ(f.grid.finishes, 1);
  }
}

TEST(StartUp, AFailingStoreSetUpShowsTheServiceFailureWithoutAFrame) {
  DriverFixture f;
  f.phases.setUpStore = [](RunState& s) { s.ECode = 8; };
  EXPECT_EQ(f.run(), 1);
  EXPECT_EQ(f.grid.rowText(22, 2, 78), centred("ECode error: 8, Element: 2000"));
  EXPECT_EQ(f.grid.rowText(1), std::string(80, ' '));
  EXPECT_EQ(f.grid.rowText(24), std::string(80, ' '));
  EXPECT_TRUE(f.located.empty());
  EXPECT_EQ(f.grid.finishes, 1);
}

TEST(RunPhases, AFileNotFoundEndsTheSearchThere) {
  DriverFixture f;
  f.phases.locateInputFile = [&f](RunState&, const std::string& name) -> std::string {
    f.located.push_back(name);
    if (name == "MAKEWILD.DAT") {
      throw FatalInputFailure("MAKEWILD.DAT not found.  Is it in the DOS PATH?");
    }
    return name;
  };
  EXPECT_EQ(f.run(), 1);
  EXPECT_EQ(f.located, (std::vector<std::string>{"AREALIST.CFG", "MAKEWILD.DAT"}));
  EXPECT_EQ(f.grid.rowText(12, 3, 56), "ERROR! MAKEWILD.DAT not found.  Is it in the DOS PATH?");
  EXPECT_TRUE(f.calls.empty());
  EXPECT_EQ(f.grid.finishes, 1);
}

TEST(RunPhases, AnUnexpectedFailureInAPhaseIsReportedWithItsContext) {
  struct Case {
    std::string phase;
    std::function<void()> fail;
    std::string context;
    std::string traceback;
  };
  const Case cases[] = {
      {"config", [] { throw UnexpectedFailure(kErrorFileNotFound); }, "ERROR reading AREALIST.CFG",
       " ++ TRACEBACK: 53"},
      {"board", [] { throw UnexpectedFailure(kErrorOverflow); }, "ERROR reading MAKEWILD.DAT",
       " ++ TRACEBACK: 6"},
      {"write", [] { throw std::bad_alloc(); }, "ERROR writing C:\\BBS\\LIST1.BBS",
       " ++ TRACEBACK: 7"},
      {"write", [] { throw std::out_of_range("slot"); }, "ERROR writing C:\\BBS\\LIST1.BBS",
       " ++ TRACEBACK: 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase + ": " + c.traceback);
    DriverFixture f;
    f.outputs = 1;
    if (c.phase == "config") {
      f.phases.readConfigurationFile = [&](RunState&) { c.fail(); };
    } else if (c.phase == "board") {
      f.phases.readBoardConfiguration = [&](RunState&) { c.fail(); };
    } else {
      f.phases.writeDisplayFile = [&](RunState&) { c.fail(); };
    }
    EXPECT_EQ(f.run(), 1);
    EXPECT_EQ(f.grid.rowText(20, 2, 78), centred(c.context));
    EXPECT_EQ(f.grid.rowText(21, 2, 78), centred(c.traceback));
    EXPECT_EQ(f.keyboard.reads, 50);
    EXPECT_EQ(f.speaker.tones.size(), 2u);
    EXPECT_EQ(f.grid.finishes, 1);
  }
}

// A failure while the input files are searched for (a folder that cannot be listed)
// is reported as any later one, with the file being located as its context; no
// reading phase has begun.
TEST(RunPhases, AnUnexpectedFailureWhileTheInputFilesAreLocatedIsReported) {
  DriverFixture f;
  f.phases.locateInputFile = [](RunState&, const std::string& name) -> std::string {
    if (name == "CONFDESC.DAT") {
      throw UnexpectedFailure(kErrorDeviceIo);
    }
    return name;
  };
  EXPECT_EQ(f.run(), 1);
  for (int row = 6; row <= 19; ++row) {
    EXPECT_EQ(f.grid.rowText(row, 2, 78), kBlank) << "row " << row;
  }
  EXPECT_EQ(f.grid.rowText(20, 2, 78), centred("ERROR locating CONFDESC.DAT"));
  EXPECT_EQ(f.grid.rowText(21, 2, 78), centred(" ++ TRACEBACK: 57"));
  EXPECT_TRUE(f.calls.empty());
  EXPECT_EQ(f.speaker.tones.size(), 2u);
  EXPECT_EQ(f.keyboard.reads, 50);
  EXPECT_EQ(f.grid.finishes, 1);
  EXPECT_EQ(f.grid.cursorRow(), 25);
  EXPECT_EQ(f.grid.foreground(), 7);
}

TEST(RunPhases, AFailureDuringAFailureDisplayEndsTheRunOnce) {
  // The board reader rejects its file, and the alarm of that report fails in turn.
  DriverFixture f;
  f.speaker.fail = true;
  f.phases.readBoardConfiguration = [](RunState&) {
    throw FatalInputFailure("Unable to determine maximum conference number.");
  };
  EXPECT_EQ(f.run(), 1);
  EXPECT_EQ(f.speaker.tones.size(), 1u);
  for (int row = 11; row <= 23; ++row) {
    EXPECT_EQ(f.grid.rowText(row, 2, 78), kBlank) << "row " << row;
  }
  EXPECT_TRUE(f.calls.empty());
  EXPECT_EQ(f.keyboard.reads, 0);
  EXPECT_EQ(f.grid.finishes, 1);
  EXPECT_EQ(f.grid.cursorRow(), 25);
}

// Whole runs on the real phases, against a board kept in the in-memory host: drive C
// is /bbs, the working directory C:\WC30.
struct BoardRun : testing::FakeConsoleOf<CountingTerminal> {
  BoardRun() : FakeConsoleOf(25, kColour) {
    clock.step = 0.01;
    files.setEnvironment("AREALIST_DRIVE_C", "/bbs");
    files.addDirectory("/bbs/WC30");
    files.setWorkingDirectory("/bbs/WC30");
    files.addFile("/bbs/WC30/AREALIST.CFG",
                  "OUTFILE=C:\\WC30\\CONFLIST.BBS /COLOR\r\n"
                  "OUTFILE=C:\\WC30\\CONFLIST.TXT\r\n"
                  "GROUP=Local Conferences /INCLUDE=0-9\r\n");
    files.addFile(
        "/bbs/WC30/MAKEWILD.DAT",
        testing::fixture::boardConfigBytes(testing::fixture::BoardConfigFile("Test Board", 5)));
    files.addFile("/bbs/WC30/CONFDESC.DAT", testing::fixture::conferenceDescBytes(
                                                testing::fixture::ConferenceDescFile::numbered(6)));
  }
  int run() { return runProgram(platformOn(faults)); }

  CountingTerminal& grid = terminal;
  testing::FakeFileSystem files;
  testing::FaultInjectingFileSystem faults{files};
};

TEST(BoardRun, ACompleteRunWritesEveryDisplayFileAndLeavesNothingOpen) {
  BoardRun b;
  EXPECT_EQ(b.run(), 0);
  EXPECT_EQ(b.grid.rowText(6, 2, 78), centred("Test Board"));
  EXPECT_EQ(b.grid.rowText(8, 2, 78), centred("Reading MAKEWILD.DAT info"));
  EXPECT_EQ(b.grid.rowText(9, 2, 78), centred("Reading AREALIST.CFG info"));
  EXPECT_EQ(b.grid.rowText(10, 2, 78), centred("Reading CONFDESC.DAT info"));
  EXPECT_EQ(b.grid.rowText(12, 2, 78), centred("Writing: C:\\WC30\\CONFLIST.BBS"));
  EXPECT_EQ(b.grid.rowText(13, 2, 78), centred("Writing: C:\\WC30\\CONFLIST.TXT"));
  EXPECT_EQ(b.grid.rowText(15, 2, 78), centred("Output files are complete"));
  EXPECT_TRUE(b.files.exists("/bbs/WC30/CONFLIST.BBS"));
  EXPECT_TRUE(b.files.exists("/bbs/WC30/CONFLIST.TXT"));
  EXPECT_EQ(b.files.openHandles(), 0);
  EXPECT_EQ(b.memory.releases, 1);
  EXPECT_EQ(b.grid.finishes, 1);
}

TEST(BoardRun, TheEndingClosesABoardFileLeftOpenByAFailedRead) {
  BoardRun b;
  b.faults.failOperation(testing::FileCall::kRead, HostError::kIoError);
  EXPECT_EQ(b.run(), 1);
  EXPECT_NE(b.grid.rowText(22).find("ECode error:"), std::string::npos);
  EXPECT_EQ(b.files.openHandles(), 0);
  EXPECT_EQ(b.grid.finishes, 1);
}

}  // namespace
}  // namespace arealist
