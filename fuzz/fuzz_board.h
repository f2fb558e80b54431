// A board built in the in-memory host from a fuzz input, and a whole run on it.
//
// A board input is five parts joined by kPartSeparator: AREALIST.CFG, MAKEWILD.DAT,
// CONFDESC.DAT, the extension of the header file ("TOP", "RIP" or a group's letter)
// and the header file itself. A file whose part is absent (the input has fewer
// separators) is not on the board; an absent extension is "TOP".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace arealist::fuzz {

inline constexpr std::string_view kPartSeparator = "\n\x1D\x1D-PART-\x1D\x1D\n";

// The parts of `input`, at most `count` (the last keeps any further separators).
std::vector<std::string_view> splitParts(std::string_view input, std::size_t count);
// The parts joined into one input.
std::string joinParts(const std::vector<std::string>& parts);

struct BoardFiles {
  std::optional<std::string> config;
  std::optional<std::string> boardConfig;
  std::optional<std::string> descriptions;
  // "AREALIST." and this extension names the header file.
  std::string headerExtension = "TOP";
  std::optional<std::string> header;
};

// The board that a board input describes.
BoardFiles boardFromInput(std::string_view input);

// Runs the program on `board` in the in-memory host (drive C is /bbs, the run starts
// in C:\WC30, which holds an older CONFLIST.BBS and the folder DISP) with the fake
// console and a fake clock, so that no pause waits. Aborts unless the run ends with
// exit status 0 or 1, every handle closed, no temporary file left, the store released and
// the terminal finished.
void runBoard(const BoardFiles& board);

}  // namespace arealist::fuzz
