// The conference description reader on the largest board the format allows: 1001
// records of 600 bytes, every conference named, each put into the store. Beside it,
// the floor: the same 600,600 bytes read through the same host in 600-byte requests,
// each after a move to its offset as the reader's file service makes it, then without
// the moves, and in a single request.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <exception>
#include <string>

#include "fileio/file_services.h"
#include "host/posix/host_files_posix.h"
#include "input/input_files.h"
#include "store/record_store.h"
#include "testing/board_fixture.h"
#include "testing/fakes.h"
#include "testing/reader_harness.h"

namespace arealist {
namespace {

constexpr int kRecords = 1001;

struct Board {
  Board() {
    testing::fixture::writeFixtureFile(
        scratch.path(), "CONFDESC.DAT",
        testing::fixture::conferenceDescBytes(
            testing::fixture::ConferenceDescFile::numbered(kRecords)));
    path = (scratch.path() / "CONFDESC.DAT").string();
  }
  testing::fixture::ScratchDirectory scratch{"arealist-bench"};
  std::string path;
};

Board& board() {
  static Board theBoard;
  return theBoard;
}

void BM_ReadConferenceDescriptions(benchmark::State& bench) {
  testing::DriveBoundHost host(board().scratch.path().string());
  testing::FakeMemoryPool memory;
  memory.systemBytes = 1 << 20;
  RecordStore store(memory);
  FileServices services(host);
  std::int32_t budget = 589824;
  std::int16_t eCode = 0;
  store.storeControl(kStoreSetUp, kConferenceStore, budget, kHighestElement, eCode);
  if (eCode != 0) {
    bench.SkipWithError("store set-up failed");
    return;
  }
  for (auto _ : bench) {
    try {
      readConferenceDescriptions(services, store, "C:\\CONFDESC.DAT", 1000, 66);
    } catch (const std::exception&) {
      bench.SkipWithError("the reader failed");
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
