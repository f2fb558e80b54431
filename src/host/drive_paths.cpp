#include "host/drive_paths.h"

namespace arealist {
namespace {

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

char upperLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The path with every separator a backslash and no trailing one, except where the
// path is a drive's root ("D:\") or the separator alone.
std::string normalised(std::string_view path) {
  std::string result(path);
  for (char& c : result) {
    if (c == '/') {
      c = '\\';
    }
  }
  if (result.size() == 2 && result[1] == ':') {
    result += '\\';
  }
  while (result.size() > 1 && result.back() == '\\' && !(result.size() == 3 && result[1] == ':')) {
    result.pop_back();
  }
  return result;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upperLetter(a[i]) != upperLetter(b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string DrivePaths::driveRoot(char letter, const std::optional<std::string>& bound) const {
  if (bound.has_value() && !bound->empty()) {
    return normalised(*bound);
  }
  return std::string{upperLetter(letter), ':', '\\'};
}

std::string DrivePaths::entryPath(const std::string& directory, std::string_view name) const {
  std::string path = directory;
  if (path.empty() || !isSeparator(path.back())) {
    path += '\\';
  }
  path += name;
  return path;
}

std::optional<std::vector<std::string>> DrivePaths::namesBelow(const std::string& root,
                                                               const std::string& path) const {
  std::string top = normalised(root);
  std::string below = normalised(path);
  std::string prefix = top.back() == '\\' ? top : top + '\\';
  std::string rest;
  if (sameIgnoringCase(below, top)) {
    rest.clear();
  } else if (below.size() > prefix.size() &&
             sameIgnoringCase(std::string_view(below).substr(0, prefix.size()), prefix)) {
    rest = below.substr(prefix.size());
  } else {
    return std::nullopt;
  }
  std::vector<std::string> names;
  std::size_t begin = 0;
  while (begin < rest.size()) {
    std::size_t end = rest.find('\\', begin);
    if (end == std::string::npos) {
      end = rest.size();
    }
    if (end > begin) {
      names.push_back(rest.substr(begin, end - begin));
    }
    begin = end + 1;
  }
  return names;
}

char DrivePaths::currentDrive(const WorkingDirectoryQuery& workingDirectory) const {
  std::optional<std::string> directory = workingDirectory();
  if (directory.has_value() && directory->size() >= 2 && (*directory)[1] == ':' &&
      isLetter((*directory)[0])) {
    return upperLetter((*directory)[0]);
  }
  return 'C';
}

}  // namespace arealist
