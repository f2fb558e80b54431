#include "host/slash_paths.h"

namespace arealist {

std::string SlashPaths::driveRoot(char, const std::optional<std::string>& bound) const {
  if (!bound.has_value() || bound->empty()) {
    return "/";
  }
  std::string directory = *bound;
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
  std::string prefix = root == "/" ? "/" : root + "/";
  if (path != root && !path.starts_with(prefix)) {
    return std::nullopt;
  }
  std::vector<std::string> names;
  std::string rest = path == root ? std::string() : path.substr(prefix.size());
  std::size_t begin = 0;
  while (begin < rest.size()) {
    std::size_t slash = rest.find('/', begin);
    if (slash == std::string::npos) {
      slash = rest.size();
    }
    if (slash > begin) {
      names.push_back(rest.substr(begin, slash - begin));
    }
    begin = slash + 1;
  }
  return names;
}

}  // namespace arealist
