// The power-cut walk: a whole run on a board kept in the power-cut file system
// (power_cut_file_system.h), the power cut after each host call in turn. What would
// survive each cut is read both ways (the names as their folders were last flushed,
// and every name as the process saw it, with the bytes only as flushed), mounted as a
// board of its own and run on again. It must hold, at every cut and in both readings:
//
// - every display file is old or new, whole (absent only where there was none): never
//   empty, never partial, never another file's bytes;
// - the input files are as they were, and nothing else is there but the new files
//   of replacements that had not been put in place (which the next run removes);
// - no folder is flushed while such a new file is in it: the pessimistic reading
//   never keeps one;
//
// and the next run, on what survived, completes, with every display file new and
// nothing else left. When the run says its files are complete, or draws a failure
// report, every display file the process sees is on the disk as it sees it: its
// bytes and its name (and no new file is left beside them).
//
// The walk runs the whole run without faults, and then with each fault of the fault
// walk: each host call failing with each error it can meet on a real system, alone
// and with every call after it. Two boards: the sample board of examples/ (four
// display files in one folder, two of them replacing old ones, header files), and a
// board of ten display files in two folders, most of them replacing old ones, every
// mode and a header on two groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "host/grid_terminal.h"
#include "testing/board_fixture.h"
#include "testing/fake_console.h"
#include "testing/fake_host_files.h"
#include "testing/fault_injecting_file_system.h"
#include "testing/power_cut_file_system.h"

namespace arealist {
namespace {

using testing::FakeFileSystem;
using testing::FaultInjectingFileSystem;
using testing::PowerCutFileSystem;
using Disk = PowerCutFileSystem::Disk;
using Names = PowerCutFileSystem::Names;

constexpr DisplayProbe kColour{24, kColourDisplayBit};

// A board: how to lay it out in a fresh in-memory file system, its display files,
// and its header files (a display file written without one of them, after a search
// for it that failed, is complete too).
struct Board {
  std::function<void(FakeFileSystem&)> build;
  std::vector<std::string> displayFiles;
  std::vector<std::string> headerFiles;

  FakeFileSystem laidOut(const std::string& leftOut = {}) const {
    FakeFileSystem files;
    build(files);
    if (!leftOut.empty()) {
      files.removeEntry(leftOut);
    }
    return files;
  }
};

// The sample board of examples/, on drive C at /bbs, the run in C:\WC30; the colour
// and the plain list there before the run.
Board sampleBoard() {
  Board board;
  board.build = [](FakeFileSystem& files) {
    files.setEnvironment("AREALIST_DRIVE_C", "/bbs");
    files.addDirectory("/bbs/WC30/DISP");
    files.setWorkingDirectory("/bbs/WC30");
    const std::filesystem::path example = std::filesystem::path(AREALIST_EXAMPLE_BOARD) / "WC30";
    for (const char* name :
         {"AREALIST.CFG", "MAKEWILD.DAT", "CONFDESC.DAT", "AREALIST.TOP", "AREALIST.L"}) {
      std::optional<std::string> bytes = testing::fixture::readFixtureFile(example / name);
      ASSERT_TRUE(bytes.has_value()) << "cannot read " << (example / name).string();
      files.addFile(std::string("/bbs/WC30/") + name, *bytes);
    }
    files.addFile("/bbs/WC30/DISP/CONFLIST.BBS", "yesterday's colour list\r\n", 0640);
    files.addFile("/bbs/WC30/DISP/CONFLIST.TXT", "yesterday's plain list\r\n", 0604);
  };
  board.displayFiles = {"/bbs/WC30/DISP/CONFLIST.BBS", "/bbs/WC30/DISP/CONFLIST.TXT",
                        "/bbs/WC30/DISP/CONFLIST.RIP", "/bbs/WC30/DISP/ECHOLIST.BBS"};
  board.headerFiles = {"/bbs/WC30/AREALIST.TOP", "/bbs/WC30/AREALIST.L"};
  return board;
}

// Ten display files, five in C:\WC30\DISP and five in D:\LISTS, in every mode; all
// but two replace old ones.
Board tenFileBoard() {
  Board board;
  const char* const configuration =
      "OUTFILE=C:\\WC30\\DISP\\LIST1.BBS /COLOR /CLS\r\n"
      "OUTFILE=D:\\LISTS\\LIST2.TXT\r\n"
      "OUTFILE=C:\\WC30\\DISP\\LIST3.RIP /COLOR\r\n"
      "OUTFILE=D:\\LISTS\\LIST4.RIP\r\n"
      "OUTFILE=C:\\WC30\\DISP\\LIST5.TXT /CLS\r\n"
      "OUTFILE=D:\\LISTS\\LIST6.BBS /COLOR\r\n"
      "OUTFILE=C:\\WC30\\DISP\\LIST7.BBS /COLOR\r\n"
      "OUTFILE=D:\\LISTS\\LIST8.TXT\r\n"
      "OUTFILE=C:\\WC30\\DISP\\LIST9.RIP /COLOR /CLS\r\n"
      "OUTFILE=D:\\LISTS\\LIST10.BBS /COLOR\r\n"
      "GROUP=Local Conferences /HEADER=L /INCLUDE=0-9\r\n"
      "GROUP=By Name /SORT /INCLUDE=5-24\r\n"
      "GROUP=Everything /SORT /HEADER=Q /INCLUDE=0-24\r\n";
  board.build = [configuration](FakeFileSystem& files) {
    files.setEnvironment("AREALIST_DRIVE_C", "/bbs");
    files.setEnvironment("AREALIST_DRIVE_D", "/lists");
    files.addDirectory("/bbs/WC30/DISP");
    files.addDirectory("/lists/LISTS");
    files.setWorkingDirectory("/bbs/WC30");
    files.addFile("/bbs/WC30/AREALIST.CFG", configuration);
    files.addFile(
        "/bbs/WC30/MAKEWILD.DAT",
        testing::fixture::boardConfigBytes(testing::fixture::BoardConfigFile("Two Folders", 24)));
    files.addFile("/bbs/WC30/CONFDESC.DAT",
                  testing::fixture::conferenceDescBytes(
                      testing::fixture::ConferenceDescFile::numbered(25, "Area ")));
    files.addFile("/bbs/WC30/AREALIST.TOP", "@0F@Two folders of lists@07@\r\n");
    files.addFile("/bbs/WC30/AREALIST.L", "Our own town\r\n");
    files.addFile("/bbs/WC30/AREALIST.Q", "Every area we carry\r\n");
    for (const char* old :
         {"/bbs/WC30/DISP/LIST1.BBS", "/lists/LISTS/LIST2.TXT", "/bbs/WC30/DISP/LIST3.RIP",
          "/lists/LISTS/LIST4.RIP", "/bbs/WC30/DISP/LIST5.TXT", "/bbs/WC30/DISP/LIST7.BBS",
          "/lists/LISTS/LIST8.TXT", "/lists/LISTS/LIST10.BBS"}) {
      files.addFile(old, std::string("yesterday's ") + old + "\r\n", 0640);
    }
  };
  board.displayFiles = {"/bbs/WC30/DISP/LIST1.BBS", "/lists/LISTS/LIST2.TXT",
                        "/bbs/WC30/DISP/LIST3.RIP", "/lists/LISTS/LIST4.RIP",
                        "/bbs/WC30/DISP/LIST5.TXT", "/lists/LISTS/LIST6.BBS",
                        "/bbs/WC30/DISP/LIST7.BBS", "/lists/LISTS/LIST8.TXT",
                        "/bbs/WC30/DISP/LIST9.RIP", "/lists/LISTS/LIST10.BBS"};
  board.headerFiles = {"/bbs/WC30/AREALIST.TOP", "/bbs/WC30/AREALIST.L", "/bbs/WC30/AREALIST.Q"};
  return board;
}

// A terminal that tells each text it is to show.
class WatchedTerminal : public GridTerminal {
 public:
  using GridTerminal::GridTerminal;
  void writeText(std::string_view text) override {
    if (onText) {
      onText(text);
    }
    GridTerminal::writeText(text);
  }
  std::function<void(std::string_view)> onText;
};

// One run on `disk`, through the power-cut file system, with faults in front of it.
struct CutRun : testing::FakeConsoleOf<WatchedTerminal> {
  CutRun(FakeFileSystem& disk, int generation)
      : FakeConsoleOf(25, kColour), cut(disk, generation), faults(cut) {
    clock.step = 0.01;
  }
  int run() { return runProgram(platformOn(faults)); }

  PowerCutFileSystem cut;
  FaultInjectingFileSystem faults;
};

// Whether a text the run shows says that it ends: the completion line, or a failure
// report.
bool saysTheRunEnds(std::string_view text) {
  return text.find(" complete") != std::string_view::npos ||
         text.find("ERROR") != std::string_view::npos ||
         text.find("ECode error") != std::string_view::npos;
}

// What a board holds before a run, and what its display files may hold after one.
struct Reference {
  explicit Reference(const Board& board) : board(board) {
    FakeFileSystem disk = board.laidOut();
    for (const std::string& path : disk.allPaths()) {
      if (disk.info(path)->kind == EntryKind::kRegular) {
        before[path] = *disk.contents(path);
      }
    }
    CutRun clean(disk, 1);
    EXPECT_EQ(clean.run(), 0);
    log = clean.faults.callLog();
    pathsAfter = disk.allPaths();
    for (const std::string& file : board.displayFiles) {
      complete[file] = disk.contents(file).value_or("<missing>");
      acceptable[file].insert(complete[file]);
    }
    for (const std::string& header : board.headerFiles) {
      FakeFileSystem without = board.laidOut(header);
      CutRun run(without, 1);
      EXPECT_EQ(run.run(), 0);
      for (const std::string& file : board.displayFiles) {
        acceptable[file].insert(without.contents(file).value_or("<missing>"));
      }
    }
  }
  bool isDisplayFile(const std::string& path) const {
    return std::find(board.displayFiles.begin(), board.displayFiles.end(), path) !=
           board.displayFiles.end();
  }

  const Board& board;
  std::map<std::string, std::string> before;
  std::vector<std::string> pathsAfter;
  std::vector<FaultInjectingFileSystem::CallRecord> log;
  std::map<std::string, std::string> complete;
  std::map<std::string, std::set<std::string>> acceptable;
};

// A survived disk as a key: each file's path, bits and bytes.
std::string keyOf(const Disk& disk) {
  std::string key;
  for (const auto& [path, file] : disk) {
    key += path + '\n' + std::to_string(file.mode) + '\n' + std::to_string(file.text().size()) +
           ':' + std::to_string(std::hash<std::string>{}(file.text())) + '\n';
  }
  return key;
}

// Checks what survived one cut; `pessimistic` for the reading with the names as last
// flushed.
void checkSurvivors(const Reference& reference, const Disk& disk, bool pessimistic) {
  for (const auto& [path, bytes] : reference.before) {
    if (!reference.isDisplayFile(path)) {
      auto kept = disk.find(path);
      ASSERT_NE(kept, disk.end()) << path << " is gone";
      EXPECT_EQ(kept->second.text(), bytes) << path << " is not as it was";
    }
  }
  for (const std::string& file : reference.board.displayFiles) {
    auto kept = disk.find(file);
    auto old = reference.before.find(file);
    if (kept == disk.end()) {
      EXPECT_EQ(old, reference.before.end()) << file << " is gone";
      continue;
    }
    const bool isOld = old != reference.before.end() && kept->second.text() == old->second;
    EXPECT_TRUE(isOld || reference.acceptable.at(file).count(kept->second.text()) == 1)
        << file << " is neither old nor new, whole: " << kept->second.text().size() << " bytes";
  }
  for (const auto& [path, file] : disk) {
    if (reference.before.count(path) == 0 && !reference.isDisplayFile(path)) {
      EXPECT_TRUE(PowerCutFileSystem::isNewFile(path)) << path << " should not be there";
      EXPECT_FALSE(pessimistic) << "the new file " << path << " was flushed into its folder";
    }
  }
}

// Mounts what survived and runs again: the run completes, every display file is new,
// and nothing else is left.
void checkNextRun(const Reference& reference, const Disk& disk) {
  FakeFileSystem mounted = reference.board.laidOut();
  PowerCutFileSystem::mount(disk, mounted);
  CutRun next(mounted, 2);
  EXPECT_EQ(next.run(), 0) << "the run after the cut failed; row 20: " << next.terminal.rowText(20);
  for (const std::string& file : reference.board.displayFiles) {
    EXPECT_EQ(mounted.contents(file), reference.complete.at(file)) << file;
  }
  EXPECT_EQ(mounted.allPaths(), reference.pathsAfter);
}

// At the moment the run says it ends, what the process sees of the display files is
// on the disk, unless a flush of their folders failed (which the run then reports);
// no new file is left in either case.
void checkAllOnTheDisk(const Reference& reference, const PowerCutFileSystem& cut,
                       const FaultInjectingFileSystem& faults) {
  const Disk flushed = cut.survivors(Names::kAsFlushed);
  const Disk seen = cut.survivors(Names::kAsSeen);
  for (const auto& [path, file] : seen) {
    EXPECT_FALSE(PowerCutFileSystem::isNewFile(path)) << path << " is left as the run ends";
  }
  const auto& log = faults.callLog();
  if (std::any_of(log.begin(), log.end(), [](const FaultInjectingFileSystem::CallRecord& r) {
        return r.call == testing::FileCall::kFlushReplacedFolders && r.error != HostError::kNone;
      })) {
    return;
  }
  for (const std::string& file : reference.board.displayFiles) {
    auto a = flushed.find(file);
    auto b = seen.find(file);
    ASSERT_EQ(a == flushed.end(), b == seen.end()) << file << " is not in its folder on the disk";
    if (a != flushed.end()) {
      EXPECT_EQ(a->second.text(), b->second.text()) << file << " is not on the disk as seen";
    }
  }
}

struct Fault {
  long call = 0;  // 0: none
  HostError error = HostError::kNone;
  bool andLater = false;
};

class PowerCutWalk {
 public:
  explicit PowerCutWalk(const Board& board) : reference_(board) {}

  // Runs the board with `fault`, cutting the power after every host call.
  void walk(const Fault& fault) {
    FakeFileSystem disk = reference_.board.laidOut();
    CutRun run(disk, 1);
    if (fault.call != 0) {
      if (fault.andLater) {
        run.faults.failFromCall(fault.call, fault.error);
      } else {
        run.faults.failCall(fault.call, fault.error);
      }
    }
    std::vector<Disk> cuts;
    long lastChange = -1;
    run.cut.afterCall = [&](long) {
      if (run.cut.changes() != lastChange) {
        lastChange = run.cut.changes();
        cuts.push_back(run.cut.survivors(Names::kAsFlushed));
        cuts.push_back(run.cut.survivors(Names::kAsSeen));
      }
    };
    bool ended = false;
    run.terminal.onText = [&](std::string_view text) {
      if (!ended && saysTheRunEnds(text)) {
        ended = true;
        checkAllOnTheDisk(reference_, run.cut, run.faults);
      }
    };
    const int status = run.run();
    EXPECT_TRUE(ended) << "the run ended without a completion line or a report";
    if (fault.call == 0) {
      EXPECT_EQ(status, 0);
    }
    run.cut.afterCall = nullptr;
    cuts.push_back(run.cut.survivors(Names::kAsFlushed));
    cuts.push_back(run.cut.survivors(Names::kAsSeen));
    for (std::size_t k = 0; k < cuts.size() && !::testing::Test::HasFailure(); ++k) {
      const bool pessimistic = k % 2 == 0;
      const std::string key = keyOf(cuts[k]) + (pessimistic ? "flushed" : "seen");
      if (!checked_.insert(key).second) {
        continue;
      }
      SCOPED_TRACE(std::string("after the cut, read with the names ") +
                   (pessimistic ? "as last flushed" : "as the process saw them"));
      checkSurvivors(reference_, cuts[k], pessimistic);
      checkNextRun(reference_, cuts[k]);
    }
  }

  // Every fault of the fault walk: each call of the clean run failing with each error
  // it can meet, alone and with every call after it.
  std::vector<Fault> faults() const {
    std::vector<Fault> all;
    for (bool andLater : {false, true}) {
      for (long n = 1; n <= static_cast<long>(reference_.log.size()); ++n) {
        for (HostError error :
             testing::errorsOfRealHosts(reference_.log[static_cast<std::size_t>(n - 1)].call)) {
          all.push_back(Fault{n, error, andLater});
        }
      }
    }
    return all;
  }

  const Reference& reference() const { return reference_; }

 private:
  Reference reference_;
  std::set<std::string> checked_;
};

void walkEveryFault(const Board& board) {
  PowerCutWalk walk(board);
  ASSERT_FALSE(::testing::Test::HasFailure());
  ASSERT_GT(walk.reference().log.size(), 50u);
  {
    SCOPED_TRACE("no fault");
    walk.walk(Fault{});
  }
  for (const Fault& fault : walk.faults()) {
    const auto& record = walk.reference().log[static_cast<std::size_t>(fault.call - 1)];
    SCOPED_TRACE("call " + std::to_string(fault.call) + " (" + testing::fileCallName(record.call) +
                 ") on '" + record.subject + "' failing with " +
                 testing::hostErrorName(fault.error) + (fault.andLater ? " from there on" : ""));
    walk.walk(fault);
    if (::testing::Test::HasFailure()) {
      return;  // the first case that goes wrong is enough to look at
    }
  }
}

TEST(PowerCutWalk, TheSampleBoardUnderEveryFault) {
  walkEveryFault(sampleBoard());
}

TEST(PowerCutWalk, TenDisplayFilesInTwoFoldersUnderEveryFault) {
  walkEveryFault(tenFileBoard());
}

}  // namespace
}  // namespace arealist
