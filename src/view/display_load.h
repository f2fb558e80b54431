// Loading a display file for the preview. Display files are small text screens; a
// file larger than 1 MiB, or one with a NUL byte in its first 4 KB, is not a display
// file and is refused rather than dumped on the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace arealist {

inline constexpr std::size_t kDisplayFileLimit = 1024 * 1024;
inline constexpr std::size_t kDisplayProbeLength = 4096;

// Why a file of `bytes` is refused, or an empty text when it may be shown. `bytes` is
// the file's start, at most kDisplayFileLimit + 1 bytes: one past the limit means the
// file is larger.
std::string displayRefusal(std::string_view bytes);

struct LoadedDisplayFile {
  bool loaded = false;
  std::string bytes;   // the file, when loaded
  std::string reason;  // why not, when not loaded: the system's message or a refusal
};

// Reads the file at `path`, reading no further than one byte past the limit.
LoadedDisplayFile loadDisplayFile(const std::string& path);

}  // namespace arealist
