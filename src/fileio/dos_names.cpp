#include "fileio/dos_names.h"

#include <optional>
#include <vector>

#include "host/host_paths.h"

namespace arealist {
namespace {

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

std::string hostPathOf(const HostPaths& paths, const std::string& root,
                       const std::vector<std::string>& below) {
  std::string path = root;
  for (const std::string& name : below) {
    path = paths.entryPath(path, name);
  }
  return path;
}

// One part (base or extension) of a DOS pattern against the same part of a name.
bool matchesPart(std::string_view pattern, std::string_view name) {
  std::size_t i = 0;
  for (; i < pattern.size(); ++i) {
    char p = pattern[i];
    if (p == '*') {
      return true;
    }
    if (i >= name.size()) {
      // "?" also matches the end of the part, as the blank-padded DOS field does.
      if (p != '?') {
        return false;
      }
      continue;
    }
    if (p != '?' && upperAscii(p) != upperAscii(name[i])) {
      return false;
    }
  }
  return i >= name.size();
}

// A name's base and extension: the extension follows the last dot.
std::pair<std::string_view, std::string_view> splitExtension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    return {name, {}};
  }
  return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

std::string_view withoutNul(const std::string& name) {
  std::string_view view(name);
  if (!view.empty() && view.back() == '\0') {
    view.remove_suffix(1);
  }
  return view;
}

bool matchesDosPattern(std::string_view pattern, std::string_view name) {
  auto [patternBase, patternExtension] = splitExtension(pattern);
  auto [nameBase, nameExtension] = splitExtension(name);
  return matchesPart(patternBase, nameBase) && matchesPart(patternExtension, nameExtension);
}

bool holdsRefusedCharacter(std::string_view dosName) {
  for (char c : dosName) {
    if ((c > 0 && c < 32) || std::string_view("*?<>|\"").find(c) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

std::string DosNames::driveDirectory(char letter) {
  std::string variable = "AREALIST_DRIVE_";
  variable += upperAscii(letter);
  return host_.paths().driveRoot(upperAscii(letter), host_.environment(variable));
}

namespace {

// Where a name starts: the drive's host directory, and the components below it that
// lead to the starting directory (".." never climbs above `root`).
struct Start {
  std::string root;
  std::vector<std::string> below;
  HostError error = HostError::kNone;
};

// The working directory as a start on drive C: below C's directory when inside it,
// else the working directory itself is the top a name can reach. A working directory
// that cannot be had is the start's failure (kNoWorkingDirectory where the host said
// it is not there, or called its query invalid, which would read as a bad name), never
// the absence of what the name leads to nor a fault of the name.
Start workingStart(HostFileSystem& host, const std::string& driveRoot) {
  Start start;
  HostValue<std::string> cwd = host.workingDirectory();
  if (!cwd.ok()) {
    const bool readsAsNoStart = isAbsence(cwd.error) || cwd.error == HostError::kInvalidArgument;
    start.error = readsAsNoStart ? HostError::kNoWorkingDirectory : cwd.error;
    return start;
  }
  std::optional<std::vector<std::string>> below = host.paths().namesBelow(driveRoot, cwd.value);
  if (below.has_value()) {
    start.root = driveRoot;
    start.below = std::move(*below);
  } else {
    start.root = cwd.value;
  }
  return start;
}

// Whether a name whose entry was looked for with `error` goes on by its name as
// written: when it was found, or when its folder may be searched but not listed
// (access refused), where nothing better can be known. Any other failure leaves
// unknown which entry the name stands for: guessing the name as written could make a
// second file beside the one in another case.
bool passesByName(HostError error) {
  return error == HostError::kNone || error == HostError::kAccessDenied;
}

}  // namespace

char DosNames::currentLetter() {
  return host_.paths().currentDrive([this]() -> std::optional<std::string> {
    HostValue<std::string> cwd = host_.workingDirectory();
    if (!cwd.ok()) {
      return std::nullopt;
    }
    return std::move(cwd.value);
  });
}

std::int16_t DosNames::currentDrive() {
  return static_cast<std::int16_t>(currentLetter() - 'A' + 1);
}

ResolvedName DosNames::currentDirectory(std::int16_t drive) {
  ResolvedName result;
  if (drive < 1 || drive > 26) {
    result.error = HostError::kNoDevice;
    return result;
  }
  if (drive != currentDrive()) {
    return result;
  }
  std::string root = driveDirectory(static_cast<char>('A' + drive - 1));
  Start start = workingStart(host_, root);
  if (start.error != HostError::kNone) {
    result.error = start.error;
    return result;
  }
  if (start.root != root) {
    return result;
  }
  for (const std::string& name : start.below) {
    if (!result.path.empty()) {
      result.path += '\\';
    }
    result.path += name;
  }
  return result;
}

ResolvedName DosNames::findEntry(const std::string& directory, std::string_view component) {
  ResolvedName result;
  if (host_.paths().findsNamesWithoutCase()) {
    // The host finds the entry whatever the case of its name: only whether it is there
    // is asked.
    HostValue<EntryInfo> info = host_.lookUp(host_.paths().entryPath(directory, component));
    if (info.ok()) {
      result.path = component;
    } else if (!isAbsence(info.error)) {
      result.error = info.error;
    }
    return result;
  }
  HostValue<std::vector<std::string>> listed = host_.listDirectory(directory);
  if (!listed.ok()) {
    result.error = listed.error;
    return result;
  }
  const std::string* best = nullptr;
  for (const std::string& name : listed.value) {
    if (name == component) {
      result.path = name;
      return result;
    }
    if (equalsIgnoringCase(name, component) && (best == nullptr || name < *best)) {
      best = &name;
    }
  }
  if (best != nullptr) {
    result.path = *best;
  }
  return result;
}

ResolvedParent DosNames::missingFolder(const std::string& root, std::vector<std::string> below,
                                       const std::vector<std::string>& components,
                                       std::size_t missing) {
  ResolvedParent result;
  result.error = HostError::kPathNotFound;
  for (std::size_t i = missing; i + 1 < components.size(); ++i) {
    if (!components[i].empty()) {
      below.push_back(components[i]);
    }
  }
  result.directory = hostPathOf(host_.paths(), root, below);
  result.lastComponent = components.back();
  return result;
}

ResolvedParent DosNames::resolveParent(std::string_view dosName) {
  ResolvedParent result;
  // A host name cannot hold a NUL byte: a name with one inside is refused, not cut
  // short there, so that no file is opened or written under a name other than its own.
  if (dosName.find('\0') != std::string_view::npos) {
    result.error = HostError::kInvalidArgument;
    return result;
  }
  char letter = 0;
  bool hasDrive = false;
  std::string_view rest = dosName;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    letter = upperAscii(rest[0]);
    hasDrive = true;
    rest.remove_prefix(2);
  }
  bool fromRoot = !rest.empty() && isSeparator(rest[0]);
  // Which drive is current matters unless the name gives both its drive and its root.
  char current = hasDrive && fromRoot ? letter : currentLetter();
  if (!hasDrive) {
    letter = current;
  }
  std::string driveRoot = driveDirectory(letter);
  Start start;
  if (fromRoot) {
    start.root = driveRoot;
    rest.remove_prefix(1);
  } else if (letter == current) {
    start = workingStart(host_, driveRoot);
    if (start.error != HostError::kNone) {
      result.error = start.error;
      return result;
    }
  } else {
    start.root = driveRoot;
  }

  std::vector<std::string> components;
  std::size_t begin = 0;
  for (;;) {
    std::size_t end = begin;
    while (end < rest.size() && !isSeparator(rest[end])) {
      ++end;
    }
    components.emplace_back(rest.substr(begin, end - begin));
    if (end >= rest.size()) {
      break;
    }
    begin = end + 1;
  }

  std::vector<std::string>& below = start.below;
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    const std::string& component = components[i];
    if (component == ".") {
      continue;
    }
    if (component == "..") {
      if (!below.empty()) {
        below.pop_back();
      }
      continue;
    }
    if (component.empty()) {
      // Two separators in a row name no directory.
      return missingFolder(start.root, below, components, i);
    }
    std::string directory = hostPathOf(host_.paths(), start.root, below);
    ResolvedName entry = findEntry(directory, component);
    if (isAbsence(entry.error) || (entry.error == HostError::kNone && entry.path.empty())) {
      return missingFolder(start.root, below, components, i);
    }
    if (!passesByName(entry.error)) {
      result.error = entry.error;
      result.directory = directory;
      result.lastComponent = component;
      return result;
    }
    below.push_back(entry.error == HostError::kNone ? entry.path : component);
  }
  std::string last = components.back();
  if (last == "." || last == "..") {
    if (last == ".." && !below.empty()) {
      below.pop_back();
    }
    last.clear();
  }
  result.directory = hostPathOf(host_.paths(), start.root, below);
  result.lastComponent = last;
  return result;
}

ResolvedName DosNames::resolve(std::string_view dosName) {
  ResolvedName result;
  ResolvedParent parent = resolveParent(dosName);
  if (parent.error != HostError::kNone) {
    result.error = parent.error;
    if (!parent.directory.empty()) {
      result.path = host_.paths().entryPath(parent.directory, parent.lastComponent);
    }
    return result;
  }
  if (parent.lastComponent.empty()) {
    // The name ends at a folder (a separator, "." or ".." last). Only the parts before
    // a last one are ever tried as folders by the host, so this one is looked at here:
    // a file named so is no folder, as DOS answers a file on the way (path not found),
    // never the file itself under another name. A look that fails leaves unknown what
    // the name stands for, and is the name's failure.
    result.path = parent.directory;
    HostValue<EntryInfo> info = host_.lookUp(parent.directory);
    if (isAbsence(info.error) || (info.ok() && info.value.kind != EntryKind::kDirectory)) {
      result.error = HostError::kPathNotFound;
    } else if (!info.ok()) {
      result.error = info.error;
    }
    return result;
  }
  ResolvedName entry = findEntry(parent.directory, parent.lastComponent);
  if (isAbsence(entry.error)) {
    result.error = HostError::kPathNotFound;
    result.path = host_.paths().entryPath(parent.directory, parent.lastComponent);
    return result;
  }
  if (!passesByName(entry.error)) {
    result.error = entry.error;
    result.path = host_.paths().entryPath(parent.directory, parent.lastComponent);
    return result;
  }
  // Missing (or in a directory that may be searched but not listed): the name as
  // written.
  bool found = entry.error == HostError::kNone && !entry.path.empty();
  result.path =
      host_.paths().entryPath(parent.directory, found ? entry.path : parent.lastComponent);
  return result;
}

}  // namespace arealist
