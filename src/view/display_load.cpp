/*
 * Turns a path into either the whole bytes of a display file or a reason text. loadDisplayFile
 * rules out a directory, reads in binary up to the cap and passes the result to displayRefusal,
 * whose empty answer is the one way to a loaded file.
 */
#include "view/display_load.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace arealist {

std::string displayRefusal(std::string_view bytes) {
  if (bytes.size() > kDisplayFileLimit) {
    return "larger than 1 MiB, not a display file";
  }
  // substr stops at the end of a shorter file, so an empty one passes.
  if (bytes.substr(0, kDisplayProbeLength).find('\0') != std::string_view::npos) {
    return "a NUL byte in its first 4 KB, not a display file";
  }
  return {};
}

LoadedDisplayFile loadDisplayFile(const std::string& path) {
  LoadedDisplayFile result;
  // Asked first: Windows refuses to open a directory as a file with "Permission
  // denied", which would send the operator looking at the wrong thing.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    result.reason = std::strerror(EISDIR);
    return result;
  }
  errno = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                       &std::fclose);
  if (!file) {
    result.reason = std::strerror(errno);
    return result;
  }
  std::string bytes(kDisplayFileLimit + 1, '\0');
  std::size_t length = 0;
  while (length < bytes.size()) {
    const std::size_t got = std::fread(bytes.data() + length, 1, bytes.size() - length, file.get());
    if (got == 0) {
      break;
    }
    length += got;
  }
  // fread gives 0 at the end of the file and on an error alike; without this check a failed read
  // would pass as a shorter file.
  if (std::ferror(file.get()) != 0) {
    result.reason = std::strerror(errno);
    return result;
  }
  bytes.resize(length);
  result.reason = displayRefusal(bytes);
  if (result.reason.empty()) {
    result.loaded = true;
    result.bytes = std::move(bytes);
  }
  return result;
}

}  // namespace arealist
