// The record store as the run uses it: sorting a group of 999 conference lines by
// name, a put/get cycle over every element, and replacing texts in a full store so
// that every put compacts a segment.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "store/record_store.h"
#include "testing/fakes.h"

namespace arealist {
namespace {

constexpr std::int32_t kRunBudget = 589824;

// A line as the group selection passes it to the sort: name padded to 25, " - # ",
// the number in three digits, 7 blanks.
std::string line(std::string name, int number) {
  name.resize(25, ' ');
  name += " - # " + std::to_string(1000 + number).substr(1);
  name.resize(40, ' ');
  return name;
}

struct BenchStore {
  explicit BenchStore(std::int32_t budget = kRunBudget) {
    pool.systemBytes = budget + 16;
    std::int16_t eCode = 0;
    store.storeControl(kStoreSetUp, kConferenceStore, budget, kHighestElement, eCode);
    if (eCode != 0) {
      throw std::runtime_error("store set-up failed");
    }
  }
  void put(int element, const std::string& text) {
    std::int16_t eCode = 0;
    store.storePut(kConferenceStore, static_cast<std::int16_t>(element), text, eCode);
    if (eCode != 0) {
      throw std::runtime_error("put failed");
    }
  }
  testing::FakeMemoryPool pool;
  RecordStore store{pool};
};

enum Names { kRandomNames, kNamesInOrder, kEqualNames };

std::vector<std::string> groupLines(Names names) {
  std::mt19937 random(1993);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::uniform_int_distribution<int> size(3, 25);
  std::vector<std::string> lines;
  for (int n = 1; n <= 999; ++n) {
    std::string name;
    if (names == kRandomNames) {
      int length = size(random);
      name.push_back(static_cast<char>(letter(random) - 'a' + 'A'));
      for (int k = 1; k < length; ++k) {
        name.push_back(static_cast<char>(letter(random)));
      }
    } else if (names == kNamesInOrder) {
      name = "Conference " + std::to_string(1000 + n);
    } else {
      name = "General Discussion";
    }
    lines.push_back(line(name, n));
  }
  return lines;
}

void BM_SortGroup(benchmark::State& state) {
  std::vector<std::string> lines = groupLines(static_cast<Names>(state.range(0)));
  BenchStore bench;
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t k = 0; k < lines.size(); ++k) {
      bench.put(static_cast<int>(k) + 1, lines[k]);
    }
    state.ResumeTiming();
    std::int16_t eCode = 0;
    bench.store.storeSort(999, kConferenceStore, 1, 1, 25, eCode);
    benchmark::DoNotOptimize(eCode);
  }
  state.SetItemsProcessed(state.iterations() * 999);
}
BENCHMARK(BM_SortGroup)
    ->ArgName("random_in_order_equal")
    ->Arg(kRandomNames)
    ->Arg(kNamesInOrder)
    ->Arg(kEqualNames)
    ->Unit(benchmark::kMicrosecond);

void BM_PutGetEveryElement(benchmark::State& state) {
  BenchStore bench;
  std::vector<std::string> lines;
  for (int e = 0; e <= kHighestElement; ++e) {
    lines.push_back(line("Conference " + std::to_string(e), e % 1000));
  }
  std::string buffer(40, ' ');
  for (auto _ : state) {
    for (int e = 0; e <= kHighestElement; ++e) {
      bench.put(e, lines[static_cast<std::size_t>(e)]);
    }
    for (int e = 0; e <= kHighestElement; ++e) {
      std::int16_t length = 0;
      std::int16_t eCode = 0;
      bench.store.storeGet(length, kConferenceStore, static_cast<std::int16_t>(e), buffer, eCode);
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * (kHighestElement + 1));
}
BENCHMARK(BM_PutGetEveryElement)->Unit(benchmark::kMicrosecond);

// Texts of 290 bytes fill the run's store before the last element; from then on every
// replacement finds no room until the segment of the freed cell is compacted.
void BM_PutsThatCompact(benchmark::State& state) {
  BenchStore bench;
  std::string text(290, 'x');
  int filled = 0;
  for (int e = 0; e <= kHighestElement; ++e) {
    std::int16_t eCode = 0;
    bench.store.storePut(kConferenceStore, static_cast<std::int16_t>(e), text, eCode);
    if (eCode != 0) {
      break;
    }
    ++filled;
  }
  if (filled > kHighestElement) {
    state.SkipWithError("the store never filled");
    return;
  }
  int next = 0;
  char fill = 'a';
  for (auto _ : state) {
    text[0] = fill;
    bench.put(next, text);
    next = (next + 7) % filled;
    fill = fill == 'z' ? 'a' : static_cast<char>(fill + 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PutsThatCompact);

}  // namespace
}  // namespace arealist

BENCHMARK_MAIN();
