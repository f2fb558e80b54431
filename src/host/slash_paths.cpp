/*
 * Builds and splits '/'-separated paths by string work alone; no call here touches the file
 * system. namesBelow expects a root without a trailing '/' (except "/" itself), which is the form
 * driveRoot returns.
 */
#include "host/slash_paths.h"

#include "base/text.h"

namespace arealist {

std::string SlashPaths::driveRoot(char, const std::optional<std::string>& bound) const {
  if (!bound.has_value() || bound->empty()) {
    return "/";
  }
  std::string directory = *bound;
  // The size test keeps the last character, so "//" becomes "/" and not an empty string.
  while (directory.size() > 1 && directory.back() == '/') {
    directory.pop_back();
  }
  return directory;
}

std::string SlashPaths::entryPath(const std::string& directory, std::string_view name) const {
  std::string path = directory;
  if (path.empty() || path.back() != '/') {
    path += '/';
  }
  path += name;
  return path;
}

std::optional<std::vector<std::string>> SlashPaths::namesBelow(const std::string& root,
                                                               const std::string& path) const {
  // The '/' ending the prefix makes the match stop at a whole name: "/bbs" is no root of
  // "/bbs2/WC30".
  std::string prefix = root == "/" ? "/" : root + "/";
  if (path != root && !path.starts_with(prefix)) {
    return std::nullopt;
  }
  return partsBetween(
      path == root ? std::string_view() : std::string_view(path).substr(prefix.size()), '/');
}

}  // namespace arealist
