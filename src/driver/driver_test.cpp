#include "driver/driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/failures.h"
#include "driver/failure_reason.h"
#include "host/ecma48_terminal.h"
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
  void writeText(std::string_view text) override {
    if (onText) {
      onText(text);
    }
    GridTerminal::writeText(text);
  }
  int finishes = 0;
  // Called with each text before it is shown.
  std::function<void(std::string_view)> onText;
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
    phases.readInputFile = [this](const ReadingPhase& phase, ReadingParts& parts) {
      fakeRead(phase, parts);
    };
    phases.writeDisplayFile = [this](RunState& s) {
      record(s, "write " + std::to_string(s.CurrentOutput), 11 + s.CurrentOutput);
    };
    phases.flushDisplayFolders = [this](RunState& s) {
      calls.push_back("flush");
      contexts.push_back(s.ErrorContext);
      armed.push_back(s.RuntimeHandlerArmed);
    };
  }

  // A reading phase that notes what it was given and fills what the driver reads back.
  void fakeRead(const ReadingPhase& phase, ReadingParts& parts) {
    switch (phase.file) {
      case InputFile::kBoard:
        record(state, "board", 8);
        parts.board.MaxConference = 10;
        break;
      case InputFile::kConfiguration:
        record(state, "config", 9);
        parts.config.OutputCount = outputs;
        for (std::int16_t i = 1; i <= outputs; ++i) {
          parts.config.OutputSpecs[static_cast<std::size_t>(i)].path =
              "C:\\BBS\\LIST" + std::to_string(i) + ".BBS";
        }
        break;
      case InputFile::kDescriptions:
        record(state, "descriptions", 10);
        break;
    }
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
  EXPECT_EQ(f.calls,
            (std::vector<std::string>{"board", "config", "descriptions", "write 1", "flush"}));
  EXPECT_EQ(f.contexts, (std::vector<std::string>{
                            "ERROR reading MAKEWILD.DAT", "ERROR reading AREALIST.CFG",
                            "ERROR reading CONFDESC.DAT", "ERROR writing C:\\BBS\\LIST1.BBS",
                            "ERROR writing C:\\BBS\\LIST1.BBS"}));
  EXPECT_EQ(f.armed, (std::vector<bool>{true, true, true, true, true}));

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
    EXPECT_EQ(f.calls.size(), static_cast<std::size_t>(4 + c.outputs));
  }
}

// The folders of the display files are flushed once the last one is in place, and
// before the completion line says so; a failure there is reported in the context of
// the last display file, and the run does not say it is complete.
TEST(RunProgram, TheDisplayFoldersAreFlushedBeforeTheCompletionLine) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the flush fails" : "the flush succeeds");
    DriverFixture f;
    f.outputs = 2;
    std::string completionRowAtFlush;
    f.phases.flushDisplayFolders = [&](RunState& s) {
      f.calls.push_back("flush");
      completionRowAtFlush = f.grid.rowText(15, 2, 78);
      EXPECT_EQ(s.ErrorContext, "ERROR writing C:\\BBS\\LIST2.BBS");
      if (fails) {
        throw UnexpectedFailure(kErrorDeviceIo);
      }
    };
    EXPECT_EQ(f.run(), fails ? 1 : 0);
    EXPECT_EQ(f.calls.back(), "flush");
    EXPECT_EQ(f.calls[f.calls.size() - 2], "write 2");
    EXPECT_EQ(completionRowAtFlush, kBlank);
    if (fails) {
      EXPECT_EQ(f.grid.rowText(20, 2, 78), centred("ERROR writing C:\\BBS\\LIST2.BBS"));
      EXPECT_EQ(f.grid.rowText(21, 2, 78), centred(" ++ TRACEBACK: 57"));
      EXPECT_EQ(f.grid.rowText(15, 2, 78), kBlank);
    } else {
      EXPECT_EQ(f.grid.rowText(15, 2, 78), centred("Output files are complete"));
    }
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
    if (c.phase == "config" || c.phase == "board") {
      const InputFile failing = c.phase == "config" ? InputFile::kConfiguration : InputFile::kBoard;
      f.phases.readInputFile = [&, failing](const ReadingPhase& phase, ReadingParts& parts) {
        if (phase.file == failing) {
          c.fail();
        }
        f.fakeRead(phase, parts);
      };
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
  f.phases.readInputFile = [](const ReadingPhase&, ReadingParts&) {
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

// Each display file's bytes start for the disk when its writing ends, and all of them
// are put in place after the last one is written, the first first; the folders are
// flushed after the last is in place.
TEST(BoardRun, TheDisplayFilesArePutInPlaceAfterTheLastIsWritten) {
  BoardRun b;
  b.files.addFile("/bbs/WC30/AREALIST.CFG",
                  "OUTFILE=C:\\WC30\\CONFLIST.BBS /COLOR\r\n"
                  "OUTFILE=C:\\WC30\\CONFLIST.TXT\r\n"
                  "OUTFILE=C:\\WC30\\CONFLIST.RIP\r\n"
                  "GROUP=Local Conferences /INCLUDE=0-9\r\n");
  EXPECT_EQ(b.run(), 0);
  std::vector<std::string> order;
  for (const testing::FaultInjectingFileSystem::CallRecord& record : b.faults.callLog()) {
    using testing::FileCall;
    if (record.call == FileCall::kBeginReplacement || record.call == FileCall::kFinishReplacement ||
        record.call == FileCall::kCommitReplacement ||
        record.call == FileCall::kFlushReplacedFolders) {
      order.push_back(std::string(testing::fileCallName(record.call)) + " " + record.subject);
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{
                       "beginReplacement /bbs/WC30/CONFLIST.BBS",
                       "finishReplacement /bbs/WC30/CONFLIST.BBS",
                       "beginReplacement /bbs/WC30/CONFLIST.TXT",
                       "finishReplacement /bbs/WC30/CONFLIST.TXT",
                       "beginReplacement /bbs/WC30/CONFLIST.RIP",
                       "finishReplacement /bbs/WC30/CONFLIST.RIP",
                       "commitReplacement /bbs/WC30/CONFLIST.BBS",
                       "commitReplacement /bbs/WC30/CONFLIST.TXT",
                       "commitReplacement /bbs/WC30/CONFLIST.RIP",
                       "flushReplacedFolders ",
                   }));
}

// A failure that ends the run while a display file waits to be put in place, as it
// would have ended it had each file been put in place at once: a file that fails as
// it is put in place is reported, the screen shows its "Writing:" row as the last,
// in the active pair, and the file written after it keeps its old bytes; a failure
// of the next file finds the one before it put in place, and its folder flushed,
// before the report is drawn.
TEST(BoardRun, AFailureMeetsTheFileWaitingAsIfEachWerePutInPlaceAtOnce) {
  using testing::FileCall;
  struct Case {
    const char* what;
    FileCall call;
    long nth;
    const char* reported;
    bool firstInPlace;
  };
  const Case cases[] = {
      {"the first file fails as it is put in place", FileCall::kCommitReplacement, 1,
       "C:\\WC30\\CONFLIST.BBS", false},
      {"the second file fails as its writing ends", FileCall::kFinishReplacement, 2,
       "C:\\WC30\\CONFLIST.TXT", true},
      {"the second file fails as it is put in place", FileCall::kCommitReplacement, 2,
       "C:\\WC30\\CONFLIST.TXT", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoardRun b;
    b.files.addFile("/bbs/WC30/CONFLIST.BBS", "old colour list\r\n");
    b.files.addFile("/bbs/WC30/CONFLIST.TXT", "old plain list\r\n");
    b.faults.failOperation(c.call, HostError::kIoError, c.nth);
    std::optional<std::string> firstAtReport;
    int flushesAtReport = -1;
    b.grid.onText = [&](std::string_view text) {
      if (flushesAtReport < 0 && text.find("ERROR writing") != std::string_view::npos) {
        firstAtReport = b.files.contents("/bbs/WC30/CONFLIST.BBS");
        flushesAtReport = b.files.folderFlushes();
      }
    };
    EXPECT_EQ(b.run(), 1);
    EXPECT_EQ(b.grid.rowText(20, 2, 78), centred(std::string("ERROR writing ") + c.reported));
    EXPECT_EQ(b.grid.rowText(21, 2, 78), centred(" ++ TRACEBACK: 57"));
    const int lastRow = c.firstInPlace ? 13 : 12;
    EXPECT_EQ(b.grid.rowText(lastRow, 2, 78), centred(std::string("Writing: ") + c.reported));
    EXPECT_EQ(b.grid.cell(lastRow, 40).foreground, 14);
    EXPECT_EQ(b.grid.cell(lastRow, 40).background, 1);
    if (!c.firstInPlace) {
      EXPECT_EQ(b.grid.rowText(13, 2, 78), kBlank);
    }
    EXPECT_EQ(b.files.contents("/bbs/WC30/CONFLIST.TXT"), "old plain list\r\n");
    if (c.firstInPlace) {
      EXPECT_NE(firstAtReport, "old colour list\r\n");
      EXPECT_EQ(flushesAtReport, 1);
    } else {
      EXPECT_EQ(firstAtReport, "old colour list\r\n");
      EXPECT_EQ(flushesAtReport, 0);
    }
    EXPECT_EQ(b.files.contents("/bbs/WC30/CONFLIST.BBS"), firstAtReport);
    EXPECT_EQ(b.files.allPaths(),
              (std::vector<std::string>{"/", "/bbs", "/bbs/WC30", "/bbs/WC30/AREALIST.CFG",
                                        "/bbs/WC30/CONFDESC.DAT", "/bbs/WC30/CONFLIST.BBS",
                                        "/bbs/WC30/CONFLIST.TXT", "/bbs/WC30/MAKEWILD.DAT"}));
    EXPECT_EQ(b.files.openHandles(), 0);
  }
}

// A folder that cannot be flushed ends the run in the report of a display file put in
// place there, every display file already the new one.
TEST(BoardRun, AFolderThatCannotBeFlushedIsReportedAsItsOwnFailure) {
  BoardRun b;
  b.faults.failOperation(testing::FileCall::kFlushReplacedFolders, HostError::kIoError);
  EXPECT_EQ(b.run(), 1);
  EXPECT_EQ(b.grid.rowText(20, 2, 78), centred("ERROR writing C:\\WC30\\CONFLIST.BBS"));
  EXPECT_EQ(b.grid.rowText(21, 2, 78), centred(" ++ TRACEBACK: 57"));
  EXPECT_NE(b.files.contents("/bbs/WC30/CONFLIST.TXT"), std::nullopt);
  EXPECT_EQ(b.files.openHandles(), 0);
}

// A run that ends in a failure report flushes the folders of the display files it has
// already put in place before it reports, once; one that put none in place flushes
// nothing.
TEST(BoardRun, AFailedRunFlushesTheFoldersOfTheFilesAlreadyInPlace) {
  BoardRun second;
  second.faults.failOperation(testing::FileCall::kBeginReplacement, HostError::kAccessDenied, 2);
  EXPECT_EQ(second.run(), 1);
  EXPECT_EQ(second.files.folderFlushes(), 1);
  EXPECT_NE(second.files.contents("/bbs/WC30/CONFLIST.BBS"), std::nullopt);
  BoardRun first;
  first.faults.failOperation(testing::FileCall::kBeginReplacement, HostError::kAccessDenied, 1);
  EXPECT_EQ(first.run(), 1);
  EXPECT_EQ(first.files.folderFlushes(), 0);
}

TEST(BoardRun, TheEndingClosesABoardFileLeftOpenByAFailedRead) {
  BoardRun b;
  b.faults.failOperation(testing::FileCall::kRead, HostError::kIoError);
  EXPECT_EQ(b.run(), 1);
  EXPECT_NE(b.grid.rowText(22).find("ECode error:"), std::string::npos);
  EXPECT_EQ(b.files.openHandles(), 0);
  EXPECT_EQ(b.grid.finishes, 1);
}

// What a failed run names on standard error once the screen is handed back: the DOS
// name, the host path, the operation and the system's reason; the line and what is
// wrong with it; the file an ECode concerned.
TEST(FailureReason, EachFailureNamesItsCause) {
  struct Case {
    const char* name;
    std::function<void(BoardRun&)> spoil;
    std::string reason;
  };
  const std::string kListInMissingFolder =
      "OUTFILE=C:\\WC30\\DISP\\CONFLIST.TXT\r\nGROUP=All /INCLUDE=0-9\r\n";
  const Case cases[] = {
      {"a missing output folder",
       [&](BoardRun& b) { b.files.addFile("/bbs/WC30/AREALIST.CFG", kListInMissingFolder); },
       "cannot write C:\\WC30\\DISP\\CONFLIST.TXT (/bbs/WC30/DISP/CONFLIST.TXT): no such folder"},
      {"an output path that is a folder",
       [](BoardRun& b) { b.files.addDirectory("/bbs/WC30/CONFLIST.BBS"); },
       "cannot write C:\\WC30\\CONFLIST.BBS (/bbs/WC30/CONFLIST.BBS): is a folder"},
      {"an output folder that refuses the new file",
       [](BoardRun& b) {
         b.faults.failOperation(testing::FileCall::kBeginReplacement, HostError::kAccessDenied);
       },
       "cannot write C:\\WC30\\CONFLIST.BBS (/bbs/WC30/CONFLIST.BBS): permission denied"},
      {"a read-only input file",
       [](BoardRun& b) {
         b.faults.failOperation(testing::FileCall::kOpen, HostError::kAccessDenied);
       },
       "cannot open MAKEWILD.DAT (/bbs/WC30/MAKEWILD.DAT): permission denied; it is opened for "
       "reading and writing (ECode 261)"},
      {"a read error of CONFDESC.DAT",
       // The reads before it: MAKEWILD.DAT, then AREALIST.CFG (its lines, its end).
       [](BoardRun& b) {
         b.faults.failOperation(testing::FileCall::kRead, HostError::kIoError, 4);
       },
       "cannot read CONFDESC.DAT (/bbs/WC30/CONFDESC.DAT): input/output error (ECode 287)"},
      {"a format error",
       [](BoardRun& b) {
         b.files.addFile("/bbs/WC30/AREALIST.CFG",
                         "; lists\r\nOUTFILE=C:\\WC30\\CONFLIST.TXT\r\n"
                         "GROUP=Local /SORT /INCLUDE=1-5-9\r\n");
       },
       "AREALIST.CFG:3: format error, two \"-\" in one item of the include list: "
       "GROUP=Local /SORT /INCLUDE=1-5-9"},
      {"a header file that has gone",
       [](BoardRun& b) { b.files.addBrokenLink("/bbs/WC30/AREALIST.TOP"); },
       "cannot read AREALIST.TOP (/bbs/WC30/AREALIST.TOP): no such file"},
      // Where an input file that was not found was looked for.
      {"an input file not found along AREALIST_PATH",
       [](BoardRun& b) {
         b.files.removeEntry("/bbs/WC30/CONFDESC.DAT");
         b.files.setEnvironment("AREALIST_PATH", "C:\\UTIL;d:\\data\\;;C:\\DOS");
         b.files.setEnvironment("AREALIST_DRIVE_D", "/data");
         b.files.setEnvironment("PATH", "/usr/bin:/bin");
       },
       "CONFDESC.DAT not found in the working directory (/bbs/WC30) nor in the directories of "
       "AREALIST_PATH: C:\\UTIL (/bbs/UTIL), d:\\data\\ (/data/data/) (an empty entry ends the "
       "list there)"},
      {"an input file not found along a DOS-style PATH",
       [](BoardRun& b) {
         b.files.removeEntry("/bbs/WC30/CONFDESC.DAT");
         b.files.setEnvironment("PATH", "C:\\UTIL");
       },
       "CONFDESC.DAT not found in the working directory (/bbs/WC30) nor in the directories of "
       "PATH: C:\\UTIL (/bbs/UTIL); AREALIST_PATH gives the DOS search list, such as "
       "C:\\WC30;C:\\UTIL"},
      {"an input file not found, the PATH of the shell",
       [](BoardRun& b) {
         b.files.removeEntry("/bbs/WC30/CONFDESC.DAT");
         b.files.setEnvironment("PATH", "/usr/local/bin:/usr/bin:/bin");
       },
       "CONFDESC.DAT not found in the working directory (/bbs/WC30); PATH "
       "(/usr/local/bin:/usr/bin:/bin) is not a DOS list and is not searched; AREALIST_PATH "
       "gives the DOS search list, such as C:\\WC30;C:\\UTIL"},
      {"an input file not found, no search list",
       [](BoardRun& b) { b.files.removeEntry("/bbs/WC30/CONFDESC.DAT"); },
       "CONFDESC.DAT not found in the working directory (/bbs/WC30), and no DOS search list is "
       "set; AREALIST_PATH gives the DOS search list, such as C:\\WC30;C:\\UTIL"},
      {"an input file not found, an empty AREALIST_PATH",
       [](BoardRun& b) {
         b.files.removeEntry("/bbs/WC30/CONFDESC.DAT");
         b.files.setEnvironment("AREALIST_PATH", "");
         b.files.setEnvironment("PATH", "C:\\UTIL");
       },
       "CONFDESC.DAT not found in the working directory (/bbs/WC30), and AREALIST_PATH is empty"},
      {"no usable highest conference",
       [](BoardRun& b) {
         b.files.addFile("/bbs/WC30/MAKEWILD.DAT",
                         testing::fixture::boardConfigBytes(
                             testing::fixture::BoardConfigFile("Test Board", 1001)));
       },
       "MAKEWILD.DAT (/bbs/WC30/MAKEWILD.DAT): its highest conference number (bytes 803 and 804) "
       "is 1001, not one of 1 to 1000"},
      {"memory refused to the store", [](BoardRun& b) { b.memory.refuseAllocation = true; },
       "the conference store refused an operation (ECode 1, Element 2000)"},
      {"a folder that cannot be flushed",
       [](BoardRun& b) {
         b.faults.failOperation(testing::FileCall::kFlushReplacedFolders, HostError::kIoError);
       },
       "cannot flush to the disk the folder of C:\\WC30\\CONFLIST.BBS (/bbs/WC30): input/output "
       "error; the display files are already the new ones, but a crash before the system writes "
       "the folder to the disk may bring the old ones back"},
      {"a display file that cannot be written, after one in place whose folder cannot be "
       "flushed",
       [](BoardRun& b) {
         b.faults.failOperation(testing::FileCall::kBeginReplacement, HostError::kAccessDenied, 2);
         b.faults.failOperation(testing::FileCall::kFlushReplacedFolders, HostError::kIoError);
       },
       "cannot write C:\\WC30\\CONFLIST.TXT (/bbs/WC30/CONFLIST.TXT): permission denied; and "
       "cannot flush to the disk the folder of C:\\WC30\\CONFLIST.BBS (/bbs/WC30): input/output "
       "error; the display files are already the new ones, but a crash before the system writes "
       "the folder to the disk may bring the old ones back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardRun b;
    c.spoil(b);
    RunState state(b.platformOn(b.faults));
    EXPECT_EQ(runProgram(state), 1);
    EXPECT_EQ(state.FailureReason, c.reason);
  }
  BoardRun complete;
  RunState state(complete.platformOn(complete.faults));
  EXPECT_EQ(runProgram(state), 0);
  EXPECT_EQ(state.FailureReason, "");
}

// On a host whose paths are DOS names (Windows), a file's host path is often its DOS
// name: it is named once.
TEST(FailureReason, NamesAPathOnceWhenTheHostPathIsTheDosName) {
  EXPECT_EQ(namedWithHostPath("C:\\WC30\\TEXT\\CONFLIST.TXT", "C:\\WC30\\TEXT\\CONFLIST.TXT"),
            "C:\\WC30\\TEXT\\CONFLIST.TXT");
  EXPECT_EQ(namedWithHostPath("C:\\WC30\\TEXT\\CONFLIST.TXT", "c:\\wc30\\Text\\conflist.txt"),
            "C:\\WC30\\TEXT\\CONFLIST.TXT");
  EXPECT_EQ(namedWithHostPath("C:\\WC30\\CONFLIST.TXT", "D:\\DOSBOX\\C\\WC30\\CONFLIST.TXT"),
            "C:\\WC30\\CONFLIST.TXT (D:\\DOSBOX\\C\\WC30\\CONFLIST.TXT)");
  EXPECT_EQ(namedWithHostPath("C:\\WC30\\CONFLIST.TXT", "/srv/bbs/WC30/CONFLIST.TXT"),
            "C:\\WC30\\CONFLIST.TXT (/srv/bbs/WC30/CONFLIST.TXT)");
  EXPECT_EQ(namedWithHostPath("CONFDESC.DAT", ""), "CONFDESC.DAT");
  FileFailure file{"write",
                   "C:\\WC30\\TEXT\\CONFLIST.TXT",
                   "C:\\WC30\\TEXT\\CONFLIST.TXT",
                   "no such folder",
                   {}};
  EXPECT_EQ(fileFailureText(file), "cannot write C:\\WC30\\TEXT\\CONFLIST.TXT: no such folder");
}

// A run whose screen is kept and written once at the end, on a terminal (someone
// watches: a small terminal, or one that cannot address its cursor) or not (a file,
// a pipe: nobody does). The display folder refuses the new file, so the report is the
// one with the 15-second notice.
struct KeptScreenRun {
  explicit KeptScreenRun(bool onTerminal) {
    TerminalSetup setup;
    setup.isTerminal = onTerminal;
    setup.addressesCursor = false;
    terminal = std::make_unique<Ecma48Terminal>(setup, output);
    board.faults.failOperation(testing::FileCall::kBeginReplacement, HostError::kAccessDenied);
  }
  int run() {
    return runProgram(Platform{*terminal, board.keyboard, board.clock, board.speaker, board.memory,
                               board.faults});
  }

  struct Output : TerminalOutput {
    void write(std::string_view bytes) override { written.append(bytes); }
    std::string written;
  } output;
  std::unique_ptr<Ecma48Terminal> terminal;
  BoardRun board;
};

TEST(NobodyWatching, TheFifteenSecondNoticeIsShownAndTheRunEndsWithoutWaiting) {
  KeptScreenRun watched(true);
  KeptScreenRun unwatched(false);
  const double start = unwatched.board.clock.now;
  EXPECT_EQ(watched.run(), 1);
  EXPECT_EQ(unwatched.run(), 1);

  EXPECT_NE(
      unwatched.output.written.find("Program will terminate in 15 seconds - or strike any key"),
      std::string::npos)
      << unwatched.output.written;
  EXPECT_NE(unwatched.output.written.find("DOS REFUSES ACCESS TO TARGET FILE - CHECK DIRECTORY"),
            std::string::npos);
  // The same plain screen, byte for byte; only the watched run waited.
  EXPECT_EQ(unwatched.output.written, watched.output.written);
  EXPECT_EQ(watched.board.keyboard.reads, 150);
  EXPECT_EQ(unwatched.board.keyboard.reads, 0);
  EXPECT_LT(unwatched.board.clock.now - start, 1.0);
}

}  // namespace
}  // namespace arealist
