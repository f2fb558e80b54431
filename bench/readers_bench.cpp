// The conference description reader on the largest board the format allows: 1001
// records of 600 bytes, every conference named, each put into the store. Beside it,
// the floor: the same 600,600 bytes read through the same host in 600-byte requests,
// each after a move to its offset as the reader's file service makes it, then without
// the moves, and in a single request.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "console/report.h"
#include "testing/fake_console.h"
#include "driver/run_state.h"
#include "testing/board_fixture.h"
#include "input/input_files.h"
#include "testing/reader_harness.h"
#include "host/posix/host_files_posix.h"

namespace arealist {
namespace {

constexpr int kRecords = 1001;

struct Board {
  Board() {
    fixture::writeFixtureFile(
        scratch.path(), "CONFDESC.DAT",
        fixture::conferenceDescBytes(fixture::ConferenceDescFile::numbered(kRecords)));
    path = (scratch.path() / "CONFDESC.DAT").string();
  }
  fixture::ScratchDirectory scratch{"arealist-bench"};
  std::string path;
};

Board& board() {
  static Board theBoard;
  return theBoard;
}

void BM_ReadConferenceDescriptions(benchmark::State& bench) {
  testing::DriveBoundHost host(board().scratch.path().string());
  testing::FakeConsole console;
  console.memory.systemBytes = 1 << 20;
  RunState state(console.platformOn(host));
  std::int32_t budget = 589824;
  state.store.storeControl(kStoreSetUp, kConferenceStore, budget, kHighestElement, state.ECode);
  if (state.ECode != 0) {
    bench.SkipWithError("store set-up failed");
    return;
  }
  state.DescriptionFilePath = "C:\\CONFDESC.DAT";
  state.MaxConference = 1000;
  state.InputAccessMode = 66;
  for (auto _ : bench) {
    try {
      readConferenceDescriptions(state);
    } catch (const ProgramEnded&) {
      bench.SkipWithError("the reader ended the run");
      return;
    }
  }
  bench.SetBytesProcessed(bench.iterations() * kRecords * 600);
}
BENCHMARK(BM_ReadConferenceDescriptions)->Unit(benchmark::kMicrosecond);

// The bytes through the host as the reader asks for them: record after record, each
// with its own move to the record's offset before the read, or without the moves.
void readWhole(benchmark::State& bench, std::size_t request, bool seekEach) {
  PosixFileSystem host;
  std::string buffer(request, ' ');
  for (auto _ : bench) {
    HostValue<FileHandle> file =
        host.open(board().path, FileAccess::kReadWrite, FileSharing::kDenyNone);
    if (!file.ok()) {
      bench.SkipWithError("open failed");
      return;
    }
    std::int64_t total = 0;
    for (;;) {
      if (seekEach && total != 0) {
        host.seek(file.value, total);
      }
      HostValue<std::size_t> got = host.read(file.value, buffer.data(), buffer.size());
      if (!got.ok() || got.value == 0) {
        break;
      }
      total += static_cast<std::int64_t>(got.value);
    }
    host.close(file.value);
    benchmark::DoNotOptimize(total);
  }
  bench.SetBytesProcessed(bench.iterations() * kRecords * 600);
}

void BM_HostSeekAndRead600KBIn600ByteRequests(benchmark::State& bench) {
  readWhole(bench, 600, true);
}
BENCHMARK(BM_HostSeekAndRead600KBIn600ByteRequests)->Unit(benchmark::kMicrosecond);

void BM_HostRead600KBIn600ByteRequests(benchmark::State& bench) {
  readWhole(bench, 600, false);
}
BENCHMARK(BM_HostRead600KBIn600ByteRequests)->Unit(benchmark::kMicrosecond);

void BM_HostRead600KBInOneRequest(benchmark::State& bench) {
  readWhole(bench, kRecords * 600, false);
}
BENCHMARK(BM_HostRead600KBInOneRequest)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace arealist

BENCHMARK_MAIN();
