// A board built in the in-memory host from a fuzz input, and a whole run on it.
//
// A board input is five parts joined by kPartSeparator: AREALIST.CFG, MAKEWILD.DAT,
// CONFDESC.DAT, the extension of the header file ("TOP", "RIP" or a group's letter)
// and the header file itself. A file whose part is absent (the input has fewer
// separators) is not on the board; an absent extension is "TOP".
//
// A whole-board input has the three input files as its first three parts and then
// any number of header files, each part the header file's extension, a line feed and
// the file's bytes: every header file a run may read (AREALIST.TOP, AREALIST.RIP and
// AREALIST.A to AREALIST.Z) can be on the board at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/config_tables.h"
#include "host/file_system.h"
#include "testing/fake_host_files.h"
#include "testing/fakes.h"

namespace arealist::fuzz {

inline constexpr std::string_view kPartSeparator = "\n\x1D\x1D-PART-\x1D\x1D\n";

// The parts of `input`, at most `count` (the last keeps any further separators).
std::vector<std::string_view> splitParts(std::string_view input, std::size_t count);
// The parts joined into one input.
std::string joinParts(const std::vector<std::string>& parts);

// "AREALIST." and `extension` name a header file.
struct HeaderFile {
  std::string extension;
  std::string bytes;
};

struct BoardFiles {
  std::optional<std::string> config;
  std::optional<std::string> boardConfig;
  std::optional<std::string> descriptions;
  // A later file of the same extension takes the place of an earlier one.
  std::vector<HeaderFile> headers;
};

// The board that a board input describes.
BoardFiles boardFromInput(std::string_view input);
// The board that a whole-board input describes, and the input of a board.
BoardFiles wholeBoardFromInput(std::string_view input);
std::string wholeBoardInput(const BoardFiles& board);

// The board's folder, the run's working directory: C:\WC30.
inline constexpr const char* kBoardDirectory = "/bbs/WC30";

// The board in the in-memory host: drive C is /bbs (with `everyDriveBound`, every
// other drive X is /drive-X, a folder that is not there, so that no DOS name leads
// out of the board's folders), PATH is C:\WC30\BIN, the working directory C:\WC30,
// which holds the files of `board`, an older CONFLIST.BBS and the folders BIN and
// DISP.
void addBoard(testing::FakeFileSystem& files, const BoardFiles& board,
              bool everyDriveBound = false);
// The environment variable of `addBoard` named `name`, for a host of the same layout
// under `root` (empty for the in-memory host).
std::optional<std::string> boardEnvironment(const std::string& name, const std::string& root,
                                            bool everyDriveBound);

// A memory pool whose one block of store memory is a buffer kept from run to run: a
// run that takes a fresh block of some 600 KB from the allocator and gives it back
// spends most of its time mapping pages. The block is filled with one pattern when it
// is given out, as the system's memory is not cleared for the store either, and the
// rest of the buffer is poisoned for AddressSanitizer, so that the store reaches no
// byte past its block. While one pool holds the buffer, another gives fresh blocks.
class KeptMemoryPool : public testing::FakeMemoryPool {
 public:
  KeptMemoryPool() = default;
  KeptMemoryPool(const KeptMemoryPool&) = delete;
  KeptMemoryPool& operator=(const KeptMemoryPool&) = delete;
  ~KeptMemoryPool() override;
  std::byte* allocateBlock(std::int32_t units) override;
  bool releaseBlock(std::byte* block) override;
  // Whether a block given out has not come back.
  bool holdsMemory() const { return held_ || !blocks.empty(); }

 private:
  static constexpr std::size_t kCapacity = 655360;
  static std::byte* buffer();
  static inline bool taken_ = false;
  bool held_ = false;
};

// What a run did, as far as the rules of the fuzz targets look at it.
struct RunOutcome {
  int status = 0;
  // The display files of the configuration read, in their order.
  std::vector<OutputSpec> outputs;
  std::string failureReason;
};

// Runs the program on `files` with the fake console and a fake clock, so that no pause
// waits, and a memory pool whose block is kept from one run to the next. Aborts unless
// the run ends with exit status 0 or 1, the store released and the terminal finished.
RunOutcome runProgramOn(HostFileSystem& files);

// Runs the program on `board` in the in-memory host, as runProgramOn, and aborts
// unless every handle is closed and no replacement left begun.
void runBoard(const BoardFiles& board);

// Where the targets that work on real files make their scratch folders: the folder
// AREALIST_FUZZ_SCRATCH names, else /dev/shm where it is a folder (memory: millions of
// runs wear no disk), else the system's temporary folder.
std::filesystem::path scratchBase();

// What an entry of the in-memory host holds: its bytes (a file), its mode and kind.
struct EntryState {
  EntryKind kind = EntryKind::kRegular;
  std::uint32_t mode = 0;
  std::string bytes;
  friend bool operator==(const EntryState&, const EntryState&) = default;
};
using TreeState = std::map<std::string, EntryState>;
TreeState treeState(const testing::FakeFileSystem& files);

}  // namespace arealist::fuzz
