// The text files against plain C++ streams on the same bytes: reading a 10 MB file
// line by line, and writing a display file of 1 MB (flushed to the disk and renamed
// into place) against writing it with an ofstream.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fileio/text_files.h"
#include "host/posix/host_files_posix.h"

namespace {

// The lambda initialises a static, so the folder, the variable and BIG.TXT are set up on the first
// call alone; later calls just return the path. Each benchmark calls this before its timed loop,
// which keeps the set-up out of the measurements.
std::filesystem::path benchDirectory() {
  static std::filesystem::path dir = [] {
    auto path = std::filesystem::temp_directory_path() / "arealist-fileio-bench";
    std::filesystem::create_directories(path);
    // The last argument 1 replaces a value already in the environment, so the C: paths used below
    // do not depend on the caller's setting.
    setenv("AREALIST_DRIVE_C", path.c_str(), 1);
    std::ofstream big(path / "BIG.TXT", std::ios::binary);
    std::string line(78, 'x');
    // 10,485,760 / 80 = 131,072 lines of 78 characters plus CR LF, exactly 10 MiB.
    for (int i = 0; i < 10 * 1024 * 1024 / 80; ++i) {
      big << line << "\r\n";
    }
    return path;
  }();
  return dir;
}

void BM_TextInputReadLines(benchmark::State& state) {
  // Called for its effects: BIG.TXT and the drive variable must exist before the C: path is
  // opened.
  benchDirectory();
  arealist::PosixFileSystem host;
  arealist::TextFiles files(host);
  for (auto _ : state) {
    // Opening and closing sit inside the loop, so their cost is timed too, as in the ifstream
    // benchmark.
    arealist::TextInput& in = files.openInput("C:\\BIG.TXT");
    std::size_t bytes = 0;
    while (!in.atEnd()) {
      bytes += in.readLine().size();
    }
    files.closeInput(in);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 10 * 1024 * 1024);
}
BENCHMARK(BM_TextInputReadLines)->Unit(benchmark::kMillisecond);

void BM_IfstreamGetline(benchmark::State& state) {
  auto path = benchDirectory() / "BIG.TXT";
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::size_t bytes = 0;
    while (std::getline(in, line)) {
      // getline drops only the LF and the stream is binary, so each line counts 79 bytes, CR
      // included.
      bytes += line.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 10 * 1024 * 1024);
}
BENCHMARK(BM_IfstreamGetline)->Unit(benchmark::kMillisecond);

void BM_TextOutputCommit(benchmark::State& state) {
  benchDirectory();
  arealist::PosixFileSystem host;
  arealist::TextFiles files(host);
  std::string line(78, 'y');
  for (auto _ : state) {
    arealist::TextOutput& out = files.createOutput("C:\\CONFS.BBS");
    for (int i = 0; i < 1024 * 1024 / 80; ++i) {
      out.writeLine(line);
    }
    files.commitOutput(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024 * 1024);
}
BENCHMARK(BM_TextOutputCommit)->Unit(benchmark::kMillisecond);

void BM_OfstreamWrite(benchmark::State& state) {
  auto path = benchDirectory() / "PLAIN.BBS";
  std::string line(78, 'y');
  for (auto _ : state) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Integer division gives 13,107 lines, the same count as the commit benchmark writes.
    for (int i = 0; i < 1024 * 1024 / 80; ++i) {
      out << line << "\r\n";
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024 * 1024);
}
BENCHMARK(BM_OfstreamWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
