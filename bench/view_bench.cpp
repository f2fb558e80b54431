// The preview on the largest display file it shows (1 MiB): reading the bytes into
// screens, and rendering them as coloured terminal text and as a web page.
#include <benchmark/benchmark.h>

#include <string>

#include "testing/display_sample.h"
#include "view/display_screen.h"
#include "view/html_render.h"
#include "view/terminal_render.h"

namespace {

std::string largestDisplayFile(bool rip) {
  const std::string one = arealist::testing::sample::displayBytes({true, rip, false});
  std::string bytes;
  while (bytes.size() + one.size() <= 1024 * 1024) {
    bytes += one;
  }
  return bytes;
}

void readScreen(benchmark::State& state) {
  const bool rip = state.range(0) != 0;
  const std::string bytes = largestDisplayFile(rip);
  for (auto _ : state) {
    benchmark::DoNotOptimize(arealist::readDisplayScreen(bytes, rip));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(readScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The hardest file for the RIP reading: one line of entry marks for conference 1000,
// each of which looks ahead for the DC2 that closes it.
void readScreenOfRipMarks(benchmark::State& state) {
  std::string bytes;
  while (bytes.size() + 6 <= 1024 * 1024) {
    bytes +=
        "\x12"
        "31000";
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(arealist::readDisplayScreen(bytes, true));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(readScreenOfRipMarks)->Unit(benchmark::kMillisecond);

void renderTerminalColour(benchmark::State& state) {
  const std::string bytes = largestDisplayFile(false);
  const arealist::DisplayScreen screen = arealist::readDisplayScreen(bytes, false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(arealist::renderTerminal(screen, true));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(renderTerminalColour)->Unit(benchmark::kMillisecond);

void renderPage(benchmark::State& state) {
  const std::string bytes = largestDisplayFile(false);
  const arealist::DisplayScreen screen = arealist::readDisplayScreen(bytes, false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(arealist::renderHtml(screen, "LIST.BBS"));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(renderPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
