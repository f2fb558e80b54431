/*
 * Turns drive letters into host directories and finds the names leading from such a directory down
 * to a path. driveRoot and namesBelow bring paths to one form through normalised, so that they can
 * be compared as text; entryPath only joins and leaves the directory's separators as given. No
 * state is kept between calls: currentDrive asks the query it is handed.
 */
#include "host/drive_paths.h"

#include "base/text.h"

namespace arealist {
namespace {

bool isSeparator(char c) {
  return c == '\\' || c == '/';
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
  // The three-character test spares a drive's root: "D:\\" loses one backslash and stops at "D:\",
  // while "D:\BBS\\" is cut to "D:\BBS".
  while (result.size() > 1 && result.back() == '\\' && !(result.size() == 3 && result[1] == ':')) {
    result.pop_back();
  }
  return result;
}

}  // namespace

std::string DrivePaths::driveRoot(char letter, const std::optional<std::string>& bound) const {
  if (bound.has_value() && !bound->empty()) {
    return normalised(*bound);
  }
  return std::string{upperAscii(letter), ':', '\\'};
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
  // Ending the prefix in a backslash makes the match stop at a whole name: "D:\BBS2\WC30" does not
  // start with "D:\BBS\", so it is not below "D:\BBS".
  std::string prefix = top.back() == '\\' ? top : top + '\\';
  std::string rest;
  if (equalsIgnoringCase(below, top)) {
    rest.clear();
  } else if (below.size() > prefix.size() &&
             equalsIgnoringCase(std::string_view(below).substr(0, prefix.size()), prefix)) {
    rest = below.substr(prefix.size());
  } else {
    return std::nullopt;
  }
  return partsBetween(rest, '\\');
}

char DrivePaths::currentDrive(const WorkingDirectoryQuery& workingDirectory) const {
  std::optional<std::string> directory = workingDirectory();
  if (directory.has_value() && directory->size() >= 2 && (*directory)[1] == ':' &&
      isLetter((*directory)[0])) {
    return upperAscii((*directory)[0]);
  }
  return 'C';
}

}  // namespace arealist
