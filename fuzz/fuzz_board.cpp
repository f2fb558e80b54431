/*
 * Turns fuzz bytes into a board and runs the program on it, aborting the process when a run breaks
 * a rule. Input is cut into parts at a separator, the parts become optional file contents and
 * header files, and these are laid out in an in-memory file system with its drive variables and
 * working directory. The run then gets fake devices and a memory pool that lends one static buffer
 * to one pool at a time. Its results are copied out before the checks, so callers can compare
 * outcomes further.
 */
#include "fuzz_board.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/text.h"
#include "driver/driver.h"
#include "fuzz_target.h"
#include "testing/fake_console.h"

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#ifndef ASAN_POISON_MEMORY_REGION
// Without AddressSanitizer the pool's poisoning compiles to nothing, and the casts keep the
// arguments used.
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace arealist::fuzz {

namespace {

// The extension as a DOS name can carry it: up to three letters or digits, upper
// case; "TOP" when nothing usable is left.
std::string headerExtensionFrom(std::string_view part) {
  // Unusable characters are skipped and do not end the scan, so "a/.b-cd" gives "ABC". No slash or
  // dot can reach the file name built from the result.
  std::string extension;
  for (char c : part) {
    if (extension.size() == 3) {
      break;
    }
    c = upperAscii(c);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      extension += c;
    }
  }
  return extension.empty() ? "TOP" : extension;
}

void addIfPresent(testing::FakeFileSystem& files, const char* name,
                  const std::optional<std::string>& bytes) {
  if (bytes) {
    files.addFile(std::string(kBoardDirectory) + "/" + name, *bytes);
  }
}

void readInputFiles(const std::vector<std::string_view>& parts, BoardFiles& board) {
  std::optional<std::string>* files[] = {&board.config, &board.boardConfig, &board.descriptions};
  // A part that is there but empty gives an empty file, while a missing part leaves the optional
  // unset and the file off the board.
  for (std::size_t i = 0; i < 3 && i < parts.size(); ++i) {
    *files[i] = std::string(parts[i]);
  }
}

void bindDrives(testing::FakeFileSystem& files, bool everyDriveBound) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string name = std::string("AREALIST_DRIVE_") + letter;
    if (std::optional<std::string> value = boardEnvironment(name, "", everyDriveBound)) {
      files.setEnvironment(name, *value);
    }
  }
}

}  // namespace

// Allocated on first use and never freed. All of it starts poisoned, so only bytes that
// allocateBlock opens may be touched.
std::byte* KeptMemoryPool::buffer() {
  static std::byte* kept = [] {
    auto* bytes = new std::byte[kCapacity];
    ASAN_POISON_MEMORY_REGION(bytes, kCapacity);
    return bytes;
  }();
  return kept;
}

// A pool destroyed while still holding the buffer gives up the shared claim; otherwise every later
// pool would fall back to fresh blocks.
KeptMemoryPool::~KeptMemoryPool() {
  if (held_) {
    taken_ = false;
  }
}

std::byte* KeptMemoryPool::allocateBlock(std::int32_t units) {
  // Widened before multiplying, since a large 32-bit unit count times 16 would overflow.
  const std::int64_t bytes = static_cast<std::int64_t>(units) * 16;
  if (taken_) {
    return FakeMemoryPool::allocateBlock(units);
  }
  // The buffer holds 40960 units: 40961 would need 655376 bytes and is refused with null, even if
  // systemBytes would allow it.
  if (refuseAllocation || units <= 0 || bytes > systemBytes || bytes > std::int64_t{kCapacity}) {
    return nullptr;
  }
  std::byte* block = buffer();
  // Must come before the fill, which would otherwise write to poisoned memory. Only the requested
  // bytes are opened.
  ASAN_UNPOISON_MEMORY_REGION(block, static_cast<std::size_t>(bytes));
  std::memset(block, 0xA5, static_cast<std::size_t>(bytes));
  ++allocations;
  // taken_ is shared by all pools and says the buffer is lent; held_ says that this pool is the
  // borrower. They are set and cleared together.
  taken_ = true;
  held_ = true;
  return block;
}

bool KeptMemoryPool::releaseBlock(std::byte* block) {
  // Blocks from the fallback path go back to the base class, which handed them out.
  if (block != buffer() || !held_) {
    return FakeMemoryPool::releaseBlock(block);
  }
  // A refused release changes no flag, so holdsMemory() still reports the block.
  if (refuseRelease) {
    return false;
  }
  // The full capacity is poisoned again, so any later use through an old pointer is reported.
  ASAN_POISON_MEMORY_REGION(block, kCapacity);
  held_ = false;
  taken_ = false;
  ++releases;
  return true;
}

void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz check failed: %s\n  %s\n", what, detail.c_str());
  std::abort();
}

void require(bool holds, const char* what, const std::string& detail) {
  if (!holds) {
    fail(what, detail);
  }
}

// The parts are views into the caller's bytes, which must outlive them. There is at least one
// part, even for empty input. With a count of 5 the loop cuts at most four times and the remainder
// becomes the fifth.
std::vector<std::string_view> splitParts(std::string_view input, std::size_t count) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    std::size_t end = input.find(kPartSeparator);
    if (end == std::string_view::npos) {
      break;
    }
    parts.push_back(input.substr(0, end));
    input.remove_prefix(end + kPartSeparator.size());
  }
  parts.push_back(input);
  return parts;
}

// Nothing is escaped: a separator inside a part other than the last makes splitParts cut there
// too.
std::string joinParts(const std::vector<std::string>& parts) {
  std::string input;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      input += kPartSeparator;
    }
    input += parts[i];
  }
  return input;
}

BoardFiles boardFromInput(std::string_view input) {
  std::vector<std::string_view> parts = splitParts(input, 5);
  BoardFiles board;
  readInputFiles(parts, board);
  // A header needs both its extension part and its bytes part; an input of four parts adds none.
  if (parts.size() > 4) {
    board.headers.push_back({headerExtensionFrom(parts[3]), std::string(parts[4])});
  }
  return board;
}

BoardFiles wholeBoardFromInput(std::string_view input) {
  // Three inputs and at most 28 header files; the last part keeps what is left.
  std::vector<std::string_view> parts = splitParts(input, 3 + 28);
  BoardFiles board;
  readInputFiles(parts, board);
  for (std::size_t i = 3; i < parts.size(); ++i) {
    // Only the first line feed divides: "L\nHi" gives extension L and bytes "Hi". Without one, the
    // whole part is the name and the file is empty.
    const std::size_t newline = parts[i].find('\n');
    const std::string_view name = parts[i].substr(0, newline);
    const std::string_view bytes =
        newline == std::string_view::npos ? std::string_view() : parts[i].substr(newline + 1);
    board.headers.push_back({headerExtensionFrom(name), std::string(bytes)});
  }
  return board;
}

// An absent input file is written as an empty part, so reading the result back gives a present,
// empty file instead.
std::string wholeBoardInput(const BoardFiles& board) {
  std::vector<std::string> parts = {board.config.value_or(""), board.boardConfig.value_or(""),
                                    board.descriptions.value_or("")};
  for (const HeaderFile& header : board.headers) {
    parts.push_back(header.extension + "\n" + header.bytes);
  }
  return joinParts(parts);
}

std::optional<std::string> boardEnvironment(const std::string& name, const std::string& root,
                                            bool everyDriveBound) {
  if (name == "PATH") {
    return "C:\\WC30\\BIN";
  }
  const std::string_view drive = "AREALIST_DRIVE_";
  // The exact length leaves room for one character after the prefix, which is the drive letter. An
  // empty result means the variable is unset.
  if (name.size() != drive.size() + 1 || !name.starts_with(drive)) {
    return std::nullopt;
  }
  const char letter = name.back();
  // Tested before everyDriveBound, so drive C leads to the board's folders in both modes.
  if (letter == 'C') {
    return root + "/bbs";
  }
  if (everyDriveBound && letter >= 'A' && letter <= 'Z') {
    return root + "/drive-" + letter;
  }
  return std::nullopt;
}

void addBoard(testing::FakeFileSystem& files, const BoardFiles& board, bool everyDriveBound) {
  bindDrives(files, everyDriveBound);
  files.setEnvironment("PATH", *boardEnvironment("PATH", "", everyDriveBound));
  files.addDirectory("/bbs/WC30/BIN");
  files.addDirectory("/bbs/WC30/DISP");
  files.setWorkingDirectory(kBoardDirectory);
  files.addFile("/bbs/WC30/CONFLIST.BBS", "the list of the night before\r\n", 0640);
  addIfPresent(files, "AREALIST.CFG", board.config);
  addIfPresent(files, "MAKEWILD.DAT", board.boardConfig);
  addIfPresent(files, "CONFDESC.DAT", board.descriptions);
  for (const HeaderFile& header : board.headers) {
    // The bytes convert to an optional that holds a value, so a header file is added even when it
    // is empty.
    addIfPresent(files, ("AREALIST." + header.extension).c_str(), header.bytes);
  }
}

RunOutcome runProgramOn(HostFileSystem& files) {
  testing::FakeConsole console(25, DisplayProbe{25, kColourDisplayBit});
  KeptMemoryPool memory;
  // Large (the configuration tables): on the heap.
  auto state = std::make_unique<RunState>(
      Platform{console.terminal, console.keyboard, console.clock, console.speaker, memory, files});
  RunOutcome outcome;
  outcome.status = runProgram(*state);
  // A configuration with too many OUTFILE= lines stops at the one past the last slot.
  const std::int16_t outputs = std::min(state->Config.OutputCount, kMaxOutputs);
  // Output slots count from 1; slot 0 is not copied.
  for (std::int16_t k = 1; k <= outputs; ++k) {
    outcome.outputs.push_back(state->Config.OutputSpecs.at(static_cast<std::size_t>(k)));
  }
  outcome.failureReason = state->FailureReason;

  require(outcome.status == 0 || outcome.status == 1, "the exit status is 0 or 1");
  // Checked while the run state is still alive, so the program itself must have released the
  // store; cleanup in the state's destructor would come too late.
  require(!memory.holdsMemory(), "the store's memory is released");
  require(console.terminal.finished(), "the terminal is finished");
  // Comparing the two truths catches both a failure without a reason and a success that carries
  // one.
  require((outcome.status == 1) == !outcome.failureReason.empty(),
          "a run that fails says why, and only such a run");
  return outcome;
}

void runBoard(const BoardFiles& board) {
  testing::FakeFileSystem files;
  addBoard(files, board);
  runProgramOn(files);
  require(files.openHandles() == 0, "every handle is closed and no replacement is left begun");
}

std::filesystem::path scratchBase() {
  // A variable set to an empty string counts as unset.
  if (const char* chosen = std::getenv("AREALIST_FUZZ_SCRATCH"); chosen != nullptr && *chosen) {
    return chosen;
  }
  // With an error code, a missing /dev/shm reads as false and does not throw.
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error)) {
    return "/dev/shm";
  }
  return std::filesystem::temp_directory_path();
}

TreeState treeState(const testing::FakeFileSystem& files) {
  TreeState tree;
  for (const std::string& path : files.allPaths()) {
    std::optional<testing::FakeFileSystem::Entry> entry = files.info(path);
    if (!entry) {
      continue;
    }
    // Entries without readable contents get empty bytes; kind and mode still tell a folder from an
    // empty file when two trees are compared.
    tree[path] = EntryState{entry->kind, entry->mode, files.contents(path).value_or("")};
  }
  return tree;
}

}  // namespace arealist::fuzz
